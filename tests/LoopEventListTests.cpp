// The flat loop event list must give exactly the sequence that adding its events
// one by one and pairing them with updateMatchedPairs() gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/LoopEventList.h"

namespace
{
    /** Every event as bytes, time and the index of its paired note-off. */
    std::vector<std::string> describe (const juce::MidiMessageSequence& s)
    {
        std::unordered_map<const void*, int> indexOf;
        for (int i = 0; i < s.getNumEvents(); ++i)
            indexOf[s.getEventPointer (i)] = i;

        std::vector<std::string> lines;
        for (int i = 0; i < s.getNumEvents(); ++i)
        {
            const auto* e = s.getEventPointer (i);
            const auto off = e->noteOffObject != nullptr ? indexOf.at (e->noteOffObject) : -1;
            lines.push_back ((juce::String::toHexString (e->message.getRawData(), e->message.getRawDataSize())
                              + " @ " + juce::String (e->message.getTimeStamp()) + " -> " + juce::String (off)).toStdString());
        }
        return lines;
    }

    /** Random three-byte messages over few keys, so that keys sound again before
        they are released, note-ons of velocity 0 stand for note-offs and
        controllers carry note numbers as their controller. */
    void fill (LoopEventList& list, juce::MidiMessageSequence& reference, juce::Random& random, int numEvents, int tickSpan, int lowestTick)
    {
        static const juce::uint8 kinds[] { 0x90, 0x90, 0x80, 0xb0, 0xe0, 0x91, 0x81 };

        for (int i = 0; i < numEvents; ++i)
        {
            const auto status = kinds[random.nextInt ((int) std::size (kinds))];
            const auto data1 = (juce::uint8) (60 + random.nextInt (4));
            const auto data2 = (juce::uint8) (random.nextInt (8) == 0 ? 0 : random.nextInt (128));
            const auto tick = lowestTick + random.nextInt (tickSpan);

            list.add (tick, status, data1, data2);
            reference.addEvent (juce::MidiMessage (status, data1, data2, (double) tick));
        }
    }

    /** A row of controller and pitch-bend messages in order of tick, as a lane
        writes its messages for one step, several at a tick now and then. */
    void addRow (LoopEventList& list, juce::MidiMessageSequence& reference, juce::Random& random, int numEvents, int tickSpan, int lowestTick)
    {
        static const juce::uint8 kinds[] { 0xb0, 0xe0, 0xb3 };
        std::vector<int> ticks;
        for (int i = 0; i < numEvents; ++i)
            ticks.push_back (lowestTick + random.nextInt (tickSpan));
        std::sort (ticks.begin(), ticks.end());

        LoopEventList::StepWriter row (list, ticks.size());

        for (auto tick : ticks)
        {
            const auto status = kinds[random.nextInt ((int) std::size (kinds))];
            const auto data1 = (juce::uint8) (60 + random.nextInt (4)), data2 = (juce::uint8) random.nextInt (128);
            row.add (tick, status, data1, data2);
            reference.addEvent (juce::MidiMessage (status, data1, data2, (double) tick));
        }
    }
}

TEST (LoopEventList, GivesTheSequenceThatAddingAndPairingOneByOneGives)
{
    juce::Random random (20261213);
    LoopEventList list;

    // With steps, the events come in groups, each with a window of ticks that
    // all of them fall into, as a loop's steps are built (the list is then in
    // order as it grows and counts its notes on the way), or most of them. With
    // rows, a step's events come partly as rows written in order of tick, between
    // events added one by one, as a loop's lanes and notes come.
    struct Case { int events, tickSpan, lowestTick, steps; bool straddling = false; int rows = 0; };
    const Case cases[] = { { 0, 1, 0, 0 }, { 1, 1, 0, 0 }, { 7, 3, 0, 0 }, { 400, 50, 0, 0 }, { 5000, 2000, 0, 0 },
                           { 3000, 1, 0, 0 }, { 2000, 100000000, -5000, 0 },   // spreads ticks too wide to count
                           { 1, 1, 0, 1 }, { 400, 50, 0, 8 }, { 5000, 2000, -100, 40 }, { 3000, 3, 0, 3 },
                           { 1, 1, 0, 1, true }, { 400, 50, 0, 8, true }, { 5000, 2000, -100, 40, true }, { 3000, 1, 0, 3, true },
                           { 400, 50, 0, 8, false, 3 }, { 5000, 2000, -100, 40, false, 10 }, { 3000, 3, 0, 3, false, 4 } };

    for (auto& c : cases)
    {
        for (int round = 0; round < 3; ++round)   // the list is reused, as from loop to loop
        {
            juce::MidiMessageSequence reference;
            list.clear();

            if (c.steps == 0)
            {
                fill (list, reference, random, c.events, c.tickSpan, c.lowestTick);
            }
            else
            {
                const auto perStep = c.events / c.steps, stepTicks = juce::jmax (1, c.tickSpan / c.steps);
                for (int step = 0; step < c.steps; ++step)
                {
                    const auto start = c.lowestTick + step * stepTicks;

                    if (c.straddling)
                    {
                        list.beginStep (start, start + stepTicks - 1 - random.nextInt (2));
                        fill (list, reference, random, perStep, stepTicks + 2, start - 1);
                    }
                    else
                    {
                        list.beginStep (start, start + stepTicks - 1);
                        const auto part = perStep / (c.rows + 1);

                        for (int row = 0; row < c.rows; ++row)
                        {
                            fill (list, reference, random, random.nextInt (part + 1), stepTicks, start);
                            addRow (list, reference, random, part, stepTicks, start);
                        }

                        fill (list, reference, random, perStep - c.rows * part, stepTicks, start);
                    }

                    list.endStep();
                }
            }

            reference.updateMatchedPairs();

            list.sortByTime();
            list.countNotes();

            int ons = 0, offs = 0;
            for (auto* e : reference)
            {
                ons += e->message.isNoteOn() ? 1 : 0;
                offs += e->message.isNoteOff() ? 1 : 0;
            }

            const auto where = "events " + std::to_string (c.events) + ", span " + std::to_string (c.tickSpan)
                             + ", steps " + std::to_string (c.steps) + (c.straddling ? ", straddling" : "")
                             + ", rows " + std::to_string (c.rows);
            EXPECT_EQ (list.getNumNoteOns(), ons) << where;
            EXPECT_EQ (list.getNumNoteOffs(), offs) << where;
            EXPECT_EQ ((double) list.getLastTick(), reference.getNumEvents() > 0 ? reference.getEndTime() : 0.0) << where;

            // The middle round takes the loop out of the list: the next round
            // builds in the list it left.
            const auto taken = round == 1;
            const auto sequence = (taken ? list.takeLoop() : list.toLoop()).toSequence();
            ASSERT_EQ (describe (sequence), describe (reference)) << where << (taken ? ", taken" : "");

            if (taken)
            {
                EXPECT_EQ (list.size(), 0u) << where;
            }
        }
    }
}

TEST (LoopEventList, KeysSoundingAgainGetANoteOffJustBeforeTheirNextNoteOn)
{
    LoopEventList list;
    list.add (10, 0x90, 60, 100);
    list.add (0, 0x90, 60, 90);     // added later, sounds first
    list.add (10, 0xb0, 60, 5);     // a controller numbered like the note is no note-off
    list.add (30, 0x80, 60, 0);
    list.add (40, 0x90, 61, 0);     // velocity 0: a note-off without a note-on

    list.sortByTime();
    list.countNotes();
    const auto sequence = list.toLoop().toSequence();

    ASSERT_EQ (sequence.getNumEvents(), 6);
    EXPECT_EQ (describe (sequence), (std::vector<std::string> { "90 3c 5a @ 0 -> 1", "80 3c 00 @ 10 -> -1",
                                                                "90 3c 64 @ 10 -> 4", "b0 3c 05 @ 10 -> -1",
                                                                "80 3c 00 @ 30 -> -1", "90 3d 00 @ 40 -> -1" }));
    EXPECT_EQ (list.getNumNoteOns(), 2);
    EXPECT_EQ (list.getNumNoteOffs(), 3);
}
