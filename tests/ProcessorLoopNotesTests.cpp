// What a host hears from the processor in Loop mode over a whole session:
// generate, play, stop, start in the middle of the loop, new loops while it
// plays, stop. Every note-off must end a note that sounds, and nothing may be
// left sounding once the transport stands still; with swing as well, which
// holds events back across blocks.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "AllocationCounter.h"
#include "NoteLedger.h"
#include "PressGenerate.h"
#include "TestPlayHead.h"
#include "TestEnvironment.h"

#include <tuple>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;
    using Setup = std::tuple<Flavour, float>;     // flavour, "swingamount"

    class ProcessorLoopNotes  : public ::testing::TestWithParam<Setup>
    {
    protected:
        void SetUp() override
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
            midi.ensureSize (1 << 16);

            // Long, dense notes, so that any start or hand-over lands inside some.
            for (auto* id : { "l.sq", "l.q", "l.c", "l.m", "p.2", "p.3" })
                set (id, 100.0f);
            set ("looplength", 2.0f);
            set ("thru", 0.0f);
            set ("loopMode", 0.0f);
            set ("swingamount", std::get<1> (GetParam()));
        }

        void set (const juce::String& id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        /** One block, as the host calls it; what comes out goes to the ledger. */
        void process (bool playing)
        {
            playHead.setPlaying (120.0, sampleRate, position, playing);
            midi.clear();
            {
                AllocationCounter::ScopedCount count;
                processor.processBlock (audio, midi);
                allocations += count.allocations();
                deallocations += count.deallocations();
            }
            ledger.apply (midi, position);
            for (const auto m : midi)
                noteOns += m.getMessage().isNoteOn() ? 1 : 0;
            if (playing)
                position += blockSize;
        }

        void roll (double quarterNotes)
        {
            const auto end = position + (juce::int64) (quarterNotes * 60.0 / 120.0 * sampleRate);
            while (position < end)
                process (true);
        }

        /** Stops where the transport is, or back at the start as many hosts do.
            Swing may hold the last note-offs back for part of a beat. */
        void stop (bool backToStart)
        {
            if (backToStart)
                position = 0;
            for (int b = 0; b < 8; ++b)
                process (false);
            EXPECT_EQ (ledger.sounding(), 0) << ledger.stillSounding().joinIntoString (", ");
        }

        /** Presses Generate and plays on (or stands still) until the new loop is in. */
        void generate (bool playing)
        {
            // Bounded by a block count, not by time: at 120 BPM this is minutes of music.
            ASSERT_TRUE (pressGenerate (processor, 200000, [&] { process (playing); }));
        }

        /** The middle of the longest note of the current loop, in samples. */
        juce::int64 insideALongNote()
        {
            auto loop = processor.getLoopStore().getCurrent()->toSequence();
            loop.updateMatchedPairs();
            double bestStart = 0.0, bestLength = -1.0;
            for (auto* e : loop)
            {
                if (e->message.isNoteOn() && e->noteOffObject != nullptr)
                {
                    const auto length = e->noteOffObject->message.getTimeStamp() - e->message.getTimeStamp();
                    if (length > bestLength)
                    {
                        bestLength = length;
                        bestStart = e->message.getTimeStamp();
                    }
                }
            }
            const auto tick = bestStart + bestLength / 2.0;
            return (juce::int64) (tick / 960.0 * 60.0 / 120.0 * sampleRate);
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;
        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { std::get<0> (GetParam()) };
        PluginTestHost::TestPlayHead playHead;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        juce::int64 position = 0;
        NoteLedger ledger;
        int noteOns = 0;
        std::size_t allocations = 0, deallocations = 0;
    };
}

TEST_P (ProcessorLoopNotes, NoStrayNoteOffAndNothingHangsOverASession)
{
    processor.getLoopGenerator().setRunSeeds ([seed = 7u]() mutable { return seed++; });
    process (false);    // the first block after preparing settles the mode

    // Generate while stopped, play one and a half loops, stop.
    generate (false);
    roll (3.0);
    ASSERT_GT (noteOns, 0) << "the generated loop played no note";
    stop (false);

    // Start again in the middle of a note.
    position = insideALongNote();
    roll (5.0);
    stop (true);

    // Start in the middle again, and make a loop current while its first note
    // would be half over.
    position = insideALongNote();
    roll (1.25);
    processor.setMidiClip (sequenceFromString ("NOn:60:100:0|NOff:60:1900|NOn:62:100:1920|NOff:62:3839"), true);
    roll (3.0);

    // A generation that finishes while the transport runs, then one of rests.
    generate (true);
    roll (2.5);
    processor.setMidiClip (juce::MidiMessageSequence(), true);
    roll (0.25);
    EXPECT_EQ (ledger.sounding(), 0) << "an empty loop left " << ledger.stillSounding().joinIntoString (", ");
    processor.setMidiClip (processor.getLoopStore().getHistoryEntry (1), false);
    roll (3.0);
    stop (true);

    // The last block before the stop starts a note in the middle of a
    // sixteenth, which swing holds back past the block; the host then stops and
    // returns to the start, where the clean-up's note-offs are not moved.
    processor.setMidiClip (sequenceFromString ("NOn:64:100:240|NOff:64:900"), true);
    position = 6000 - 100;
    process (true);
    stop (true);
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");

    // The loops handed over in between were neither made nor freed by the block callback.
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (deallocations, 0u);
}

INSTANTIATE_TEST_SUITE_P (BothFlavours, ProcessorLoopNotes,
                          ::testing::Combine (::testing::Values (Flavour::instrument, Flavour::midiEffect),
                                              ::testing::Values (0.5f, 0.7f)),
                          [] (const ::testing::TestParamInfo<Setup>& info)
                          {
                              return std::string (std::get<0> (info.param) == Flavour::instrument ? "Instrument" : "MidiEffect")
                                       + (std::get<1> (info.param) > 0.5f ? "Swung" : "Straight");
                          });
