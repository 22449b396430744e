// The block callback's seam to a hosted instrument: try-lock, gain, audio out,
// and macro moves that never keep a block from the instrument.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "TestPlayHead.h"
#include "TestEnvironment.h"
#include "AllocationCounter.h"
#include "FixturePlugins.h"

#include <array>
#include <thread>

namespace
{
    const char* const instrumentPath = "/usr/lib/vst/amsynth_vst.so";

    class InstrumentRender  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            if (! juce::File (instrumentPath).existsAsFile())
                GTEST_SKIP() << instrumentPath << " is not installed";

            processor.setPlayHead (&playHead);
            processor.enableAllBuses();
            processor.prepareToPlay (sampleRate, blockSize);

            juce::VSTPluginFormat format;
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, instrumentPath);
            ASSERT_FALSE (found.isEmpty());

            juce::String error;
            auto instrument = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
            ASSERT_NE (instrument, nullptr) << error;
            instrument->enableAllBuses();
            instrument->prepareToPlay (sampleRate, blockSize);

            const juce::ScopedLock sl (processor.getHostedInstrument().hostedPluginLock);
            processor.getHostedInstrument().hostedPlugin = std::move (instrument);
            processor.getHostedInstrument().hostedPluginReady = true;

            processor.setMidiClip (sequenceFromString ("NOn:48:127:0|NOff:48:3000"), true);
        }

        void setGain (float decibels)
        {
            auto* p = processor.getValueTreeState().getParameter ("synthgain");
            p->setValueNotifyingHost (p->convertTo0to1 (decibels));
        }

        /** Plays a few blocks from the loop start and returns the loudest sample. */
        float peakOfBlocks (int blocks)
        {
            float peak = 0.0f;
            for (int b = 0; b < blocks; ++b)
            {
                playHead.setPlaying (120.0, sampleRate, b * blockSize, true);
                juce::AudioBuffer<float> audio (2, blockSize);
                audio.clear();
                juce::MidiBuffer midi;
                processor.processBlock (audio, midi);
                peak = juce::jmax (peak, audio.getMagnitude (0, blockSize));
            }
            return peak;
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 512;
        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::instrument };
        PluginTestHost::TestPlayHead playHead;
    };
}

TEST_F (InstrumentRender, TheInstrumentPlaysTheLoopAtTheGainSet)
{
    setGain (0.0f);
    const auto loud = peakOfBlocks (20);
    EXPECT_GT (loud, 1.0e-3f);

    setGain (-40.0f);
    playHead.setPlaying (120.0, sampleRate, 0, false);
    peakOfBlocks (1);
    const auto quiet = peakOfBlocks (20);
    EXPECT_LT (quiet, loud * 0.05f);

    processor.unloadHostedPlugin();
    EXPECT_EQ (processor.getHostedInstrument().hostedPlugin, nullptr);
    EXPECT_FALSE (processor.getHostedInstrument().hostedPluginReady.load());
}

// A macro mapped to one of the instrument's parameters is turned on the message
// thread all the while the blocks run on the audio thread: every block still
// renders the instrument, which sounds from the loop's note-on until its
// note-off and is silent after it, and the macro's last value arrives.
TEST_F (InstrumentRender, AMacroTurnedWhileBlocksRunLeavesTheInstrumentInEveryBlock)
{
    auto* instrument = processor.getHostedInstrument().hostedPlugin.get();
    int target = -1;
    for (auto* p : instrument->getParameters())
        if (p->getName (64) == "reverb_width")
            target = p->getParameterIndex();
    if (target < 0)
        GTEST_SKIP() << "this amsynth has no parameter \"reverb_width\"";

    processor.getValueTreeState().state.setProperty ("macroID1", target, nullptr);
    auto* macro = processor.getValueTreeState().getParameter ("macro1");
    setGain (0.0f);
    processor.setMidiClip (sequenceFromString ("NOn:48:127:0|NOff:48:480"), true);   // the note-off in block 23
    auto* length = processor.getValueTreeState().getParameter ("looplength");
    length->setValueNotifyingHost (length->convertTo0to1 (16.0f));                 // once through the loop

    constexpr int blocks = 120;
    std::array<float, blocks> peaks {};
    std::atomic<int> noteOns { 0 }, noteOffs { 0 };
    std::atomic<bool> finished { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16);
        for (int b = 0; b < blocks; ++b)
        {
            playHead.setPlaying (120.0, sampleRate, (juce::int64) b * blockSize, true);
            buffer.clear();
            midi.clear();
            processor.processBlock (buffer, midi);
            peaks[(size_t) b] = buffer.getMagnitude (0, blockSize);
            for (const auto metadata : midi)
            {
                noteOns += metadata.getMessage().isNoteOn() ? 1 : 0;
                noteOffs += metadata.getMessage().isNoteOff() ? 1 : 0;
            }
        }
        finished = true;
    });

    float last = 0.0f;
    for (int move = 0; ! finished && move < 50000000; ++move)
    {
        last = (float) (move % 89 + 1) / 100.0f;
        macro->setValueNotifyingHost (last);
    }
    audio.join();
    ASSERT_TRUE (finished.load());

    EXPECT_EQ (noteOns.load(), 1);
    EXPECT_EQ (noteOffs.load(), 1);
    for (int b = 1; b < 23; ++b)
        EXPECT_GT (peaks[(size_t) b], 1.0e-4f) << "block " << b << " left the instrument out";
    for (int b = blocks - 20; b < blocks; ++b)
        EXPECT_LT (peaks[(size_t) b], 1.0e-4f) << "block " << b << ": the note was left sounding";

    peakOfBlocks (1);   // the block after the last move hands it on
    EXPECT_NEAR (instrument->getParameters()[target]->getValue(), last, 0.01f);
}

namespace
{
    /** The fixture instrument, loaded and made ready as the instrument menu and
        its timer do, with macros 1 and 2 mapped to its parameters 3 and 5, a loop
        with a short note every sixteenth, and an audio thread of its own that
        runs one block when asked. */
    class InstrumentRenderWithMacros  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor.setPlayHead (&playHead);
            processor.enableAllBuses();
            processor.prepareToPlay (sampleRate, blockSize);

            FixturePlugins::addCopyToList (processor.getKnownPluginList(), FixturePlugins::Kind::synth, folders.root);
            ASSERT_TRUE (processor.loadHostedPlugin (0));
            processor.getHostedInstrument().timerCallback();   // the ready timer
            ASSERT_TRUE (processor.getHostedInstrument().hostedPluginReady.load());
            instrument = processor.getHostedInstrument().hostedPlugin.get();

            auto& state = processor.getValueTreeState().state;
            state.setProperty ("macroID1", 3, nullptr);
            state.setProperty ("macroID2", 5, nullptr);

            juce::String clip;
            for (int tick = 0; tick < 4 * 3840; tick += 240)
                clip << "NOn:" << 60 + (tick / 240) % 12 << ":100:" << tick << "|NOff:" << 60 + (tick / 240) % 12 << ":" << tick + 120 << "|";
            processor.setMidiClip (sequenceFromString (clip.dropLastCharacters (1)), true);

            audioThread = std::thread ([this] { runBlocksWhenAsked(); });
        }

        void TearDown() override
        {
            if (audioThread.joinable())
            {
                quit = true;
                go.signal();
                audioThread.join();
            }
        }

        void setMacro (int number, float value)
        {
            processor.getValueTreeState().getParameter ("macro" + juce::String (number))->setValueNotifyingHost (value);
        }

    public:
        /** One block on the audio thread; false when it did not end in time. */
        bool runBlock()
        {
            go.signal();
            return done.wait (10000);
        }

    protected:
        std::atomic<int> blocksRun { 0 }, hostNoteOns { 0 }, hostNoteOffs { 0 };

    private:
        void runBlocksWhenAsked()
        {
            juce::AudioBuffer<float> audio (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (1 << 16);

            while (go.wait (-1) && ! quit)
            {
                playHead.setPlaying (120.0, sampleRate, (juce::int64) blocksRun.load() * blockSize, true);
                audio.clear();
                midi.clear();
                processor.processBlock (audio, midi);

                for (const auto metadata : midi)
                {
                    const auto message = metadata.getMessage();
                    if (message.isNoteOn())
                        ++hostNoteOns;
                    else if (message.isNoteOff())
                        ++hostNoteOffs;
                }

                ++blocksRun;
                done.signal();
            }
        }

    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;
        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::instrument };
        PluginTestHost::TestPlayHead playHead;
        juce::AudioPluginInstance* instrument = nullptr;

    private:
        juce::WaitableEvent go, done;
        std::atomic<bool> quit { false };
        std::thread audioThread;
    };

    /** What the test does when the fixture is given a parameter value: if that
        happens on the message thread (a macro's move reaching the instrument
        from there), the audio thread runs its next block right then, while the
        move is still under way. */
    struct BlockDuringMove
    {
        static void onSetParameter (void* context, int, float)
        {
            auto& self = *static_cast<BlockDuringMove*> (context);
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                return;

            self.ranDuringMove = true;
            self.blockEnded = self.test.runBlock();
        }

        InstrumentRenderWithMacros& test;
        bool ranDuringMove = false, blockEnded = true;
    };
}

// A macro turned on the message thread while blocks run: each block still
// renders the instrument and hands it every note-on and note-off the host gets,
// and the macro's values arrive. The block is run exactly while the move is
// under way whenever the move reaches the instrument from the message thread.
TEST_F (InstrumentRenderWithMacros, MacroMovesOnTheMessageThreadKeepNoBlockFromTheInstrument)
{
    BlockDuringMove duringMove { *this };
    FixtureProbe hook;
    hook.onSetParameter = &BlockDuringMove::onSetParameter;
    hook.context = &duringMove;
    ASSERT_EQ (FixturePlugins::askFixture (*instrument, 0, FixtureProbeRequest::hookProbe, &hook, 0.0f), 1);

    const auto before = FixturePlugins::readProbe (*instrument);
    int blocksDuringMoves = 0;
    constexpr int steps = 300;

    for (int step = 0; step < steps; ++step)
    {
        const auto value = (float) (step % 97 + 1) / 100.0f;
        duringMove.ranDuringMove = false;
        setMacro (1 + step % 2, value);
        ASSERT_TRUE (duringMove.blockEnded) << "step " << step;

        if (duringMove.ranDuringMove)
            ++blocksDuringMoves;
        else
            ASSERT_TRUE (runBlock()) << "step " << step;

        // The value is the instrument's once a block ran after the move.
        EXPECT_FLOAT_EQ (instrument->getParameters()[step % 2 == 0 ? 3 : 5]->getValue(), value) << "step " << step;
    }

    FixtureProbe off;
    ASSERT_EQ (FixturePlugins::askFixture (*instrument, 0, FixtureProbeRequest::hookProbe, &off, 0.0f), 1);

    const auto after = FixturePlugins::readProbe (*instrument);
    ASSERT_EQ (blocksRun.load(), steps);
    EXPECT_EQ (blocksDuringMoves, 0) << "a macro's move reached the instrument from the message thread";
    EXPECT_EQ (after.blocks - before.blocks, steps) << "blocks that left the instrument out";
    EXPECT_GT (hostNoteOns.load(), 10);
    EXPECT_EQ (after.noteOns - before.noteOns, hostNoteOns.load());
    EXPECT_EQ (after.noteOffs - before.noteOffs, hostNoteOffs.load());
}


// A bypass ends the loop's note at the host, and the instrument we host had it
// sounding too: it hears the same note-off, so once the bypass ends (the
// transport now stopped) it is silent, while the bypassed blocks themselves
// carry none of its sound.
TEST_F (InstrumentRender, ABypassEndsTheInstrumentsNotesTooAndKeepsItsSoundOut)
{
    processor.setMidiClip (sequenceFromString ("NOn:48:127:0|NOff:48:30000"), true);
    setGain (0.0f);

    juce::int64 position = 0;
    const auto run = [&] (int blocks, bool bypassed, bool playing)
    {
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b, position += blockSize)
        {
            playHead.setPlaying (120.0, sampleRate, position, playing);
            juce::AudioBuffer<float> audio (2, blockSize);
            audio.clear();
            juce::MidiBuffer midi;
            if (bypassed)
                processor.processBlockBypassed (audio, midi);
            else
                processor.processBlock (audio, midi);
            peak = juce::jmax (peak, audio.getMagnitude (0, blockSize));
        }
        return peak;
    };

    ASSERT_GT (run (20, false, true), 1.0e-3f) << "the loop's note sounds";
    EXPECT_EQ (run (100, true, true), 0.0f) << "bypassed, the output is the input: silence";
    EXPECT_LT (run (20, false, false), 1.0e-4f) << "the instrument's note was left sounding";
}

// With an instrument loaded and ready, the one lock of ours a block takes is the
// try of the lock that loads and unloads hold. The framework's VST2 host takes
// one more in the instrument's block, around the MIDI the instrument sent
// (listed in the README); amsynth itself takes none.
TEST_F (InstrumentRender, ABlockTriesTheInstrumentsLockAndTakesNoOther)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "no allocation counter in a sanitizer build";

    std::size_t locks = 0, rands = 0, blocks = 0;
    float peak = 0.0f;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16);
        for (int b = 0; b < 50; ++b)
        {
            playHead.setPlaying (120.0, sampleRate, b * blockSize, true);
            buffer.clear();
            midi.clear();
            {
                const AllocationCounter::ScopedCount count;
                processor.processBlock (buffer, midi);
                locks += count.locks();
                rands += count.randCalls();
            }
            ++blocks;
            peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
        }
    });
    audio.join();

    EXPECT_GT (peak, 1.0e-3f) << "the instrument really plays";
    EXPECT_EQ (locks, 2 * blocks);
    EXPECT_EQ (rands, 0u);
}
