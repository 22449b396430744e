// Every instance draws its random numbers from sources of its own: two instances
// generating at once give the loops each gives alone, and the process's rand(),
// which belongs to the host and its other plug-ins, goes on as if no instance
// existed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "PressGenerate.h"
#include "TestPlayHead.h"
#include "TestEnvironment.h"

namespace
{
    /** One instance as a host drives it: its parameters, its blocks and a play head. */
    class Instance
    {
    public:
        Instance()
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
            midi.ensureSize (1 << 16);

            // Something of everything, so that a loop draws thousands of numbers.
            for (auto* id : { "l.sq", "l.q", "l.c", "n.d", "n.e", "n.g", "o.3", "o.5", "p.2", "p.3",
                              "cc.1.c", "cc.1.g", "mod.c", "pitch.c", "pitch.g" })
                set (id, 90.0f);
            set ("l.rest", 20.0f);
            set ("looplength", 16.0f);
        }

        /** Every run of this instance takes `seed`. */
        void pinRuns (unsigned int seed)
        {
            processor.getLoopGenerator().setRunSeeds ([seed] { return (juce::uint32) seed; });
        }

        void set (const juce::String& id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        /** One block; the messages that came out. */
        std::vector<juce::MidiMessage> process (bool playing, std::initializer_list<juce::MidiMessage> input = {})
        {
            playHead.setPlaying (120.0, sampleRate, position, playing);
            midi.clear();
            for (auto& m : input)
                midi.addEvent (m, 0);
            processor.processBlock (audio, midi);

            std::vector<juce::MidiMessage> out;
            for (const auto m : midi)
                out.push_back (m.getMessage());
            if (playing)
                position += blockSize;
            return out;
        }

        /** Presses Generate on the calling thread, as host automation does, then
            regenerates the pitches and lane 1 of the new loop from where the run
            left the numbers: the three loops as text. */
        juce::StringArray generate()
        {
            const auto pressed = pressGenerate (processor, 100000, [this] { process (false); });
            EXPECT_TRUE (pressed);
            if (! pressed)
                return {};

            const auto loop = processor.getLoopStore().getCurrent()->toSequence();
            auto& generator = processor.getLoopGenerator();
            return { sequenceToString (loop),
                     sequenceToString (generator.regeneratePart (loop, 11)),
                     sequenceToString (generator.regeneratePart (loop, 0)) };
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 512;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::midiEffect };
        PluginTestHost::TestPlayHead playHead;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        juce::int64 position = 0;
    };

    int countNoteOns (const std::vector<juce::MidiMessage>& messages)
    {
        int n = 0;
        for (auto& m : messages)
            n += m.isNoteOn() ? 1 : 0;
        return n;
    }
}

TEST (ProcessorRandomNumbers, TwoInstancesGeneratingAtOnceGiveTheLoopsEachGivesAlone)
{
    ScopedTestFolders folders;
    const unsigned int seeds[] { 11, 22 };

    // Each alone, one after the other.
    juce::StringArray alone[2];
    for (int i = 0; i < 2; ++i)
    {
        Instance instance;
        instance.pinRuns (seeds[i]);
        alone[i] = instance.generate();
    }

    // Two more in the same state, each pressed from a host thread of its own.
    // Whether the two runs overlap is up to the scheduler; either way each
    // instance draws only its own numbers.
    Instance first, second;
    first.pinRuns (seeds[0]);
    second.pinRuns (seeds[1]);
    juce::StringArray together[2];
    std::thread a ([&] { together[0] = first.generate(); });
    std::thread b ([&] { together[1] = second.generate(); });
    a.join();
    b.join();

    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ (alone[i].size(), 3);
        EXPECT_GT (sequenceFromString (alone[i][0]).getNumEvents(), 100) << "seed " << seeds[i];
        EXPECT_NE (alone[i][1], alone[i][0]) << "the pitches were drawn again";
        EXPECT_NE (alone[i][2], alone[i][0]) << "lane 1 was drawn again";
        EXPECT_EQ (together[i], alone[i]) << "seed " << seeds[i];
    }

    EXPECT_NE (alone[0][0], alone[1][0]);
}

TEST (ProcessorRandomNumbers, TheProcesssRandGoesOnAsIfNoInstanceExisted)
{
    // What rand() gives after srand (12345) with no instance anywhere.
    std::vector<int> expected;
    std::srand (12345);
    for (int i = 0; i < 50; ++i)
        expected.push_back (std::rand());

    std::srand (12345);
    std::vector<int> got;
    auto take = [&got] { for (int i = 0; i < 10; ++i) got.push_back (std::rand()); };
    take();

    {
        ScopedTestFolders folders;
        Instance first, second;
        take();

        // Both generate (each run seeded from the clock), at once if they happen to.
        std::thread a ([&] { first.generate(); });
        std::thread b ([&] { second.generate(); });
        a.join();
        b.join();
        take();

        // Freestyle on the first: steps of notes and lanes drawn on its audio thread.
        first.set ("loopMode", 1.0f);
        int freestyleNotes = 0;
        for (int block = 0; block < 400; ++block)
            freestyleNotes += countNoteOns (first.process (true));
        EXPECT_GT (freestyleNotes, 4);

        // Trigger on the second: each key gets a drawn pitch.
        second.set ("loopMode", 2.0f);
        second.set ("thru", 0.0f);
        second.process (true);
        int triggered = 0;
        for (int key = 60; key < 64; ++key)
        {
            triggered += countNoteOns (second.process (true, { juce::MidiMessage::noteOn (1, key, (juce::uint8) 90) }));
            second.process (true, { juce::MidiMessage::noteOff (1, key) });
        }
        EXPECT_EQ (triggered, 4);
        take();
    }

    take();
    EXPECT_EQ (got, expected);
}
