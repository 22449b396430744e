// The block callback's seam to a hosted instrument: try-lock, gain, audio out.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "TestPlayHead.h"
#include "TestEnvironment.h"
#include "AllocationCounter.h"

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

TEST_F (InstrumentRender, ABusyInstrumentLockSkipsTheInstrumentButNotTheMidi)
{
    std::atomic<bool> holding { false }, release { false };
    std::thread loader ([&]
    {
        const juce::ScopedLock sl (processor.getHostedInstrument().hostedPluginLock);
        holding = true;
        while (! release)
            juce::Thread::sleep (1);
    });
    while (! holding)
        juce::Thread::sleep (1);

    playHead.setPlaying (120.0, sampleRate, 0, true);
    juce::AudioBuffer<float> audio (2, blockSize);
    audio.clear();
    audio.setSample (0, 7, 0.25f);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);

    release = true;
    loader.join();

    EXPECT_FLOAT_EQ (audio.getSample (0, 7), 0.25f);   // the buffer is left as it came
    EXPECT_EQ (audio.getMagnitude (0, blockSize), 0.25f);
    EXPECT_EQ (midi.getNumEvents(), 1);                // the loop's note still goes to the host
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
