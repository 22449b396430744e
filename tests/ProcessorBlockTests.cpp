// The block callback of the processor itself: thru, learn controllers, mode
// changes, and no allocation while a loop plays.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/ParameterSet.h"
#include "engine/SequenceText.h"
#include "AllocationCounter.h"
#include "TestPlayHead.h"
#include "ProcessorProbe.h"
#include "TestEnvironment.h"

namespace
{
    class ProcessorBlock  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (48000.0, blockSize);
            midi.ensureSize (1 << 16);
        }

        void set (const juce::String& id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        juce::MidiBuffer process (bool playing, std::initializer_list<juce::MidiMessage> input = {})
        {
            playHead.setPlaying (120.0, 48000.0, position, playing);
            midi.clear();
            for (auto& m : input)
                midi.addEvent (m, 0);
            processor.processBlock (audio, midi);
            if (playing)
                position += blockSize;
            return midi;
        }

        static juce::StringArray describe (const juce::MidiBuffer& buffer)
        {
            juce::StringArray items;
            for (const auto m : buffer)
                items.add (juce::String (m.samplePosition) + " " + m.getMessage().getDescription());
            return items;
        }

        static constexpr int blockSize = 512;
        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::midiEffect };
        PluginTestHost::TestPlayHead playHead;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        juce::int64 position = 0;
    };
}

TEST_F (ProcessorBlock, ThruPassesInputAndOffReleasesHeldNotes)
{
    // First block with thru off: its mode, Loop, drops the input as every
    // later block does (a key passed there would never be released).
    set ("thru", 0.0f);
    auto out = process (false, { juce::MidiMessage::noteOn (2, 61, (juce::uint8) 90) });
    EXPECT_EQ (out.getNumEvents(), 0);

    // Thru on: input passes, held notes are remembered.
    set ("thru", 1.0f);
    out = process (false, { juce::MidiMessage::noteOn (3, 64, (juce::uint8) 90), juce::MidiMessage::noteOn (3, 67, (juce::uint8) 90) });
    EXPECT_EQ (out.getNumEvents(), 2);
    EXPECT_EQ (ProcessorProbe::numHeldThruNotes (processor), 2);

    // Thru off in Loop mode: input is dropped and one note-off per held note goes out.
    set ("thru", 0.0f);
    out = process (false, { juce::MidiMessage::noteOn (3, 70, (juce::uint8) 90) });
    const auto items = describe (out);
    ASSERT_EQ (items.size(), 2) << items.joinIntoString (", ").toStdString();
    EXPECT_TRUE (items[0].contains ("Note off E3"));
    EXPECT_TRUE (items[1].contains ("Note off G3"));
    EXPECT_EQ (ProcessorProbe::numHeldThruNotes (processor), 0);

    // Only once.
    EXPECT_TRUE (process (false).isEmpty());
}

TEST_F (ProcessorBlock, LearnControllersWaitForTheTransportToStop)
{
    process (true);
    processor.getLearnControllerQueue().add (21);
    processor.getLearnControllerQueue().add (74);

    for (int b = 0; b < 3; ++b)
        for (const auto m : process (true))
            EXPECT_FALSE (m.getMessage().isController());

    // The block reads the position it stored before it looks at the queue, so
    // the controllers go out in the first block that says stopped.
    const auto out = process (false);
    juce::Array<int> controllers;
    for (const auto m : out)
        if (m.getMessage().isController())
        {
            controllers.add (m.getMessage().getControllerNumber());
            EXPECT_EQ (m.getMessage().getControllerValue(), 10);
            EXPECT_EQ (m.samplePosition, 0);
            EXPECT_EQ (m.getMessage().getChannel(), 1);
        }
    EXPECT_EQ (controllers, juce::Array<int> ({ 21, 74 }));
    EXPECT_EQ (processor.getLearnControllerQueue().size(), 0);
}

TEST_F (ProcessorBlock, LoopNotesEndWhenTheModeChangesOrTheTransportStops)
{
    processor.setMidiClip (sequenceFromString ("NOn:60:100:0|NOff:60:3000|NOn:64:100:10|NOff:64:3000"), true);

    auto out = process (true);
    EXPECT_EQ (out.getNumEvents(), 2);

    set ("loopMode", 3.0f);
    out = process (true);
    const auto items = describe (out);
    ASSERT_EQ (items.size(), 2);
    EXPECT_TRUE (items[0].startsWith ("0 Note off C3"));
    EXPECT_TRUE (items[1].startsWith ("0 Note off E3"));

    // Back to Loop, then the transport stops: the notes end again.
    set ("loopMode", 0.0f);
    position = 0;
    process (true);
    out = process (false);
    EXPECT_EQ (out.getNumEvents(), 2);
    for (const auto m : out)
        EXPECT_TRUE (m.getMessage().isNoteOff());
}

TEST_F (ProcessorBlock, PlayingADenseLoopAllocatesNothing)
{
    // A loop with something every few ticks, notes, controllers and bends.
    juce::MidiMessageSequence loop;
    for (int tick = 0; tick < 3840 * 4; tick += 10)
    {
        loop.addEvent (juce::MidiMessage::noteOn (1, 40 + (tick / 10) % 40, (juce::uint8) 100), tick);
        loop.addEvent (juce::MidiMessage::noteOff (1, 40 + (tick / 10) % 40), tick + 25);
        loop.addEvent (juce::MidiMessage::controllerEvent (1, 16, (tick / 10) % 128), tick);
        loop.addEvent (juce::MidiMessage::pitchWheel (1, (tick * 7) % 16384), tick + 5);
    }
    loop.updateMatchedPairs();
    processor.setMidiClip (loop, true);
    set ("looplength", 16.0f);
    processor.getLearnControllerQueue().add (5);

    process (false);    // the first block after preparing settles the mode

    {
        AllocationCounter::ScopedCount control;     // the counter does count
        auto* probe = ::operator new (16);     // a call, which the compiler may not elide
        ::operator delete (probe);
        if (AllocationCounter::isAvailable())
        {
            ASSERT_EQ (control.allocations(), 1u);
        }
    }

    std::size_t allocations = 0;
    for (int b = 0; b < 2000; ++b)
    {
        if (b == 1000)
            set ("loopMode", 3.0f);
        if (b == 1200)
            set ("loopMode", 0.0f);

        const auto playing = b % 500 != 499;
        playHead.setPlaying (120.0, 48000.0, position, playing);
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 50, (juce::uint8) 60), 0);
        {
            AllocationCounter::ScopedCount count;
            processor.processBlock (audio, midi);
            allocations += count.allocations();
        }
        position += blockSize;
    }
    EXPECT_EQ (allocations, 0u);
}
