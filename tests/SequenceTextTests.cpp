// The text form of sequences kept in the state tree.

#include <gtest/gtest.h>

#include "engine/SequenceText.h"
#include "AllocationCounter.h"

namespace
{
    juce::MidiMessage at (juce::MidiMessage m, double tick)
    {
        m.setTimeStamp (tick);
        return m;
    }

    juce::MidiMessageSequence sequenceOf (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiMessageSequence s;
        for (auto& m : messages)
            s.addEvent (m);
        s.updateMatchedPairs();
        return s;
    }
}

namespace
{
    /** A loop as dense as generated ones get: a four-note chord every sixteenth,
        and eight controller lanes, the modulation wheel and pitch bend gliding
        through every step with a message every eight ticks. */
    juce::MidiMessageSequence denseLoop (int beats)
    {
        const int controllers[] = { 16, 17, 18, 19, 80, 81, 82, 83, 1 };
        juce::MidiMessageSequence loop;

        // Steps are 240 ticks apart: with 960 ticks to a beat, four sixteenths per beat, so 128
        // beats make 512 steps.
        for (int step = 0; step < beats * 960; step += 240)
        {
            // Thirty positions per step (offsets 0 to 232, 8 apart), each with 9 controllers and
            // one pitch bend, so 300 such messages per step plus the 4 note-ons and 4 note-offs:
            // 308 per step, 1,232 per beat.
            for (int offset = 0; offset < 240; offset += 8)
            {
                const auto tick = (double) (step + offset);

                // The chord is struck only at the step's start: notes 48, 55, 62 and 69 at
                // velocities 100 to 103.
                if (offset == 0)
                    for (int voice = 0; voice < 4; ++voice)
                        loop.addEvent (juce::MidiMessage (0x90, 48 + 7 * voice, 100 + voice, tick));

                for (auto controller : controllers)
                    loop.addEvent (juce::MidiMessage::controllerEvent (1, controller, 100 + (offset / 8 + controller) % 28), tick);
                // The bend rises from 12800 to 15120 at offset 232, within the 14-bit range of 0
                // to 16383.
                loop.addEvent (juce::MidiMessage::pitchWheel (1, 12800 + offset * 10), tick);
            }

            // Notes end at tick step + 239, one tick before the next chord, so no note is struck
            // again while it still sounds.
            for (int voice = 0; voice < 4; ++voice)
                loop.addEvent (juce::MidiMessage (0x80, 48 + 7 * voice, 0, (double) (step + 239)));
        }

        // Matched pairs link each note-on to its note-off, as in the sequences the tests build
        // with sequenceOf.
        loop.updateMatchedPairs();
        return loop;
    }
}

TEST (SequenceText, WritesEveryItemKind)
{
    struct Case { juce::MidiMessageSequence sequence; const char* text; };
    // The expected texts give each item's form: "NOn:note:velocity:tick", "NOff:note:tick",
    // "CC:controller:value:tick" and "P:value:tick", joined by "|". The channel is not written, a
    // note-on with velocity 0 is written as a note-off, tick 12.9 is written as 12, a sysex
    // message leaves an empty item between two bars, and an empty sequence gives an empty text.
    const Case cases[] = {
        { sequenceOf ({ at (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0),
                        at (juce::MidiMessage::noteOff (1, 60), 479) }),            "NOn:60:100:0|NOff:60:479" },
        { sequenceOf ({ at (juce::MidiMessage (0x90, 64, 0), 10) }),                 "NOff:64:10" },
        { sequenceOf ({ at (juce::MidiMessage::controllerEvent (5, 74, 33), 12.9) }), "CC:74:33:12" },
        { sequenceOf ({ at (juce::MidiMessage::pitchWheel (1, 8192), 960) }),        "P:8192:960" },
        { sequenceOf ({ at (juce::MidiMessage::controllerEvent (1, 1, 2), 0),
                        at (juce::MidiMessage::createSysExMessage ("ab", 2), 1),
                        at (juce::MidiMessage::controllerEvent (1, 1, 3), 2) }),    "CC:1:2:0||CC:1:3:2" },
        { juce::MidiMessageSequence(),                                                 "" },
    };

    for (auto& c : cases)
        EXPECT_EQ (sequenceToString (c.sequence), c.text);
}

TEST (SequenceText, RoundTripsEveryItemKindOnChannelOne)
{
    // The messages are on channels 3, 5, 2 and 1; the text keeps no channel.
    const auto original = sequenceOf ({ at (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 0),
                                        at (juce::MidiMessage::controllerEvent (5, 16, 127), 0),
                                        at (juce::MidiMessage::pitchWheel (2, 16383), 240),
                                        at (juce::MidiMessage::noteOff (3, 60), 479),
                                        at (juce::MidiMessage::noteOn (1, 127, (juce::uint8) 1), 480),
                                        at (juce::MidiMessage::noteOff (1, 127), 959) });

    const auto text = sequenceToString (original);
    const auto readBack = sequenceFromString (text);

    ASSERT_EQ (readBack.getNumEvents(), original.getNumEvents());
    for (int i = 0; i < readBack.getNumEvents(); ++i)
    {
        const auto& a = original.getEventPointer (i)->message;
        const auto& b = readBack.getEventPointer (i)->message;
        // Whatever the original channel, every message read back is on channel 1.
        EXPECT_EQ (b.getChannel(), 1);
        // The high nibble of the status byte is the message kind; only the kind, not the channel,
        // must match.
        EXPECT_EQ (b.getRawData()[0] & 0xf0, a.getRawData()[0] & 0xf0);
        // For pitch bend this is the low seven bits, so 16383 must come back as 0x7f.
        EXPECT_EQ (b.getRawData()[1], a.getRawData()[1]);
        EXPECT_DOUBLE_EQ (b.getTimeStamp(), a.getTimeStamp());
    }

    // Note pairs are matched.
    EXPECT_EQ (readBack.getIndexOfMatchingKeyUp (0), 3);
    // Writing the read-back sequence gives the same text again, so the text survives a second
    // round trip.
    EXPECT_EQ (sequenceToString (readBack), text);
}

TEST (SequenceText, ReadsDamagedTextWithoutFailing)
{
    struct Case { const char* text; const char* readsAs; };
    // The expected texts show notes, controllers and controller values wrapping into 0 to 127 (188
    // gives 60, -1 gives 127, -5 gives 123). A velocity of 200 comes back as 127 and one of 300 as
    // 44. Pitch wraps into 14 bits (99999 - 6 × 16384 = 1695). Fields that are not numbers, and
    // ticks of nan, inf or 1e308, read as 0. An unknown kind such as lowercase "non" is dropped,
    // and a bare "NOn" reads as note 0 with velocity 0, hence a note-off.
    const Case cases[] = {
        { "",                               "" },
        { "abc",                            "" },
        { "|||",                            "" },
        { "non:60:100:0|NOn",               "NOff:0:0" },
        { "NOn:60:100:12.5",                "NOn:60:100:12" },
        { "NOn:60:200:0",                   "NOn:60:127:0" },
        { "NOn:60:300:0",                   "NOn:60:44:0" },
        { "NOn:188:100:0",                  "NOn:60:100:0" },
        { "NOn:-1:-1:x",                    "NOn:127:127:0" },
        { "CC:300:-5:7",                    "CC:44:123:7" },
        { "P:99999:1|P:-1:2",               "P:1695:1|P:16383:2" },
        { "NOff:60",                        "NOff:60:0" },
        { "CC: 7 :x64:nan",                 "CC:7:0:0" },
        { "NOn:60:100:inf|CC:1:1:1e308",    "NOn:60:100:0|CC:1:1:0" },
    };

    for (auto& c : cases)
    {
        const auto sequence = sequenceFromString (c.text);
        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto& m = sequence.getEventPointer (i)->message;
            // Byte 0 is the status byte; only the data bytes after it must stay below 128.
            for (int b = 1; b < m.getRawDataSize(); ++b)
                EXPECT_LE (m.getRawData()[b], 127) << c.text;
        }
        EXPECT_EQ (sequenceToString (sequence), c.readsAs) << "from \"" << c.text << "\"";
    }
}

TEST (SequenceText, EqualTicksKeepTheirTextOrder)
{
    // Items are ordered by tick: the note-on at tick 0 moves first, while the three items at tick
    // 100 keep the order they had in the text.
    const auto sequence = sequenceFromString ("CC:1:5:100|NOn:60:90:0|CC:1:6:100|NOff:60:100");
    EXPECT_EQ (sequenceToString (sequence), "NOn:60:90:0|CC:1:5:100|CC:1:6:100|NOff:60:100");
}

TEST (SequenceText, DenseLongLoopsAreWrittenAndReadAtACostInProportionToTheirLength)
{
    // What the heap is asked for is a deterministic measure of the work: it
    // grows with the square of the length where a text or list is grown and
    // copied again and again, and in proportion to it otherwise.
    struct Cost { std::size_t allocations = 0, bytes = 0; };
    // readFlat measures loopFromString, the flat reader, alongside the sequence reader.
    struct Costs { Cost write, read, readFlat; std::size_t events = 0, textBytes = 0; };

    auto measure = [] (int beats)
    {
        const auto loop = denseLoop (beats);
        Costs costs;
        costs.events = (std::size_t) loop.getNumEvents();
        juce::String text;
        juce::MidiMessageSequence readBack;

        {
            // Each count is opened in its own block, so it covers just the one call made inside.
            const AllocationCounter::ScopedCount count;
            text = sequenceToString (loop);
            costs.write = { count.allocations(), count.bytesAllocated() };
        }
        {
            const AllocationCounter::ScopedCount count;
            readBack = sequenceFromString (text);
            costs.read = { count.allocations(), count.bytesAllocated() };
        }

        {
            const AllocationCounter::ScopedCount count;
            const auto flat = loopFromString (text);
            costs.readFlat = { count.allocations(), count.bytesAllocated() };
            // The flat form written again must give the text exactly.
            EXPECT_EQ (loopToString (flat), text) << beats << " beats";
        }

        costs.textBytes = text.getNumBytesAsUTF8();
        EXPECT_EQ (readBack.getNumEvents(), loop.getNumEvents()) << beats << " beats";
        EXPECT_EQ (sequenceToString (readBack), text) << beats << " beats";

        // The counts are recorded under the loop's length, such as "64beats.writeBytes".
        const auto name = std::to_string (beats) + "beats.";
        ::testing::Test::RecordProperty (name + "events", (int) costs.events);
        ::testing::Test::RecordProperty (name + "writeAllocations", (int) costs.write.allocations);
        ::testing::Test::RecordProperty (name + "writeBytes", std::to_string (costs.write.bytes));
        ::testing::Test::RecordProperty (name + "readAllocations", (int) costs.read.allocations);
        ::testing::Test::RecordProperty (name + "readBytes", std::to_string (costs.read.bytes));
        return costs;
    };

    // 64 beats give 78,848 events and 128 beats give 157,696.
    const auto half = measure (64), full = measure (128);
    ASSERT_EQ (full.events, 2 * half.events);
    ASSERT_GT (full.events, 150000u);

    // jmax keeps the divisor at least 1, so a count of zero at 64 beats cannot divide by zero.
    auto ratio = [] (std::size_t a, std::size_t b) { return (double) a / (double) juce::jmax<std::size_t> (1, b); };

    struct Check { const char* what; std::size_t at128, at64; };
    const Check checks[] = {
        { "allocations writing", full.write.allocations, half.write.allocations },
        { "bytes allocated writing", full.write.bytes, half.write.bytes },
        { "allocations reading", full.read.allocations, half.read.allocations },
        { "bytes allocated reading", full.read.bytes, half.read.bytes },
        { "bytes allocated reading a flat loop", full.readFlat.bytes, half.readFlat.bytes },
    };

    // Doubling the length should about double a cost that grows in proportion to it, but quadruple
    // one that grows with its square; 3 lies between the two.
    for (auto& c : checks)
        EXPECT_LT (ratio (c.at128, c.at64), 3.0) << c.what << ": " << c.at64 << " for 64 beats, " << c.at128 << " for 128";

    // Writing fills one buffer and makes the text from it once; reading into a
    // sequence makes one list entry per event, and the list grows by a share of
    // its size.
    EXPECT_LE (full.write.allocations, 8u);
    // The buffer's bytes, all its growth included, must stay within four times the length of the
    // text it makes.
    EXPECT_LE (full.write.bytes, 4 * full.textBytes);
    // One entry per event, plus a fixed margin of 64 for the list's own growth.
    EXPECT_LE (full.read.allocations, full.events + 64);

    // The loop the state restores is read into arrays made once at their size.
    EXPECT_LE (full.readFlat.allocations, 8u);
}

TEST (SequenceText, ReadsNumbersInAnyFormTheCLibraryReads)
{
    // Items written otherwise than this program writes them are read as atoi
    // and strtod read their fields.
    struct Case { const char* text; const char* readsAs; };
    // Leading zeros and a "+" sign are read, and fields past the fourth are ignored. A missing
    // tick reads as 0, "3.75" as 3, "0x10" as 16 and "1e2" as 100. A field read up to its first
    // letter gives "1x" as 1. Pitch 16384 wraps to 0, and a note struck again before its end gets
    // a note-off at the new note-on's tick.
    const Case cases[] = {
        { "NOn:060:0100:007",               "NOn:60:100:7" },
        { "NOn:60:100:5:7",                 "NOn:60:100:5" },
        { "NOn:60:100",                     "NOn:60:100:0" },
        { "CC:+7:+8:+9",                    "CC:7:8:9" },
        { "CC:1:2:3.75",                    "CC:1:2:3" },
        { "CC:1:2:0x10",                    "CC:1:2:16" },
        { "CC:1:2:1e2",                     "CC:1:2:100" },
        { "CC:1:2:-5",                      "CC:1:2:-5" },
        { "CC:1:2:1234567890",              "CC:1:2:1234567890" },
        { "CC:1:2:-0",                      "CC:1:2:0" },
        { "CC:1x:2y:3z",                    "CC:1:2:3" },
        { "NOff:60:7|NOn:61:90:3",          "NOn:61:90:3|NOff:60:7" },
        { "P:16384:1|P:8192:2",             "P:0:1|P:8192:2" },
        { "NOn:60:100:0|NOn:60:90:4",       "NOn:60:100:0|NOff:60:4|NOn:60:90:4" },
    };

    for (auto& c : cases)
    {
        // The flat reader and the sequence reader must read every text alike.
        EXPECT_EQ (loopToString (loopFromString (c.text)), c.readsAs) << "from \"" << c.text << "\"";
        EXPECT_EQ (sequenceToString (sequenceFromString (c.text)), c.readsAs) << "from \"" << c.text << "\"";
    }
}

TEST (SequenceText, WritesTicksOfEverySizeAndSign)
{
    struct Case { double tick; const char* text; };
    // Ticks beyond the int range, such as 5000000000, and negative ticks are written in full, with
    // no fraction.
    const Case cases[] = {
        { 0.0,              "CC:1:2:0" },
        { 9.0,              "CC:1:2:9" },
        { 10.0,             "CC:1:2:10" },
        { 99999.0,          "CC:1:2:99999" },
        { 2147483647.0,     "CC:1:2:2147483647" },
        { 5000000000.0,     "CC:1:2:5000000000" },
        { -5.0,             "CC:1:2:-5" },
        { -1234567.0,       "CC:1:2:-1234567" },
    };

    for (auto& c : cases)
        EXPECT_EQ (sequenceToString (sequenceOf ({ at (juce::MidiMessage::controllerEvent (1, 1, 2), c.tick) })), c.text) << c.tick;
}

TEST (SequenceText, TellsWhetherATextIsTheOneItsLoopWrites)
{
    struct Case { const char* text; bool isLoopsOwn; };
    const Case cases[] = {
        { "",                                       true },
        { "NOn:60:100:0|NOff:60:479",               true },
        { "CC:0:127:-5|P:16383:0|P:0:7|NOff:0:9",   true },
        { "CC:1:2:123456789",                       true },
        { "CC:1:2:1234567890",                      false },   // left to the C library: written again, no harm
        { "NOn:060:100:0",                          false },   // leading zero
        { "NOn:60:100:00",                          false },
        { "CC:1:2:-0",                              false },
        { "CC:1:2:3.5",                             false },   // fraction
        { "CC:+1:2:3",                              false },
        { "NOn:60:0:5",                             false },   // a note-on without velocity is written as a note-off
        { "NOn:60:200:5",                           false },
        { "NOn:128:100:5",                          false },
        { "CC:1:-2:3",                              false },
        { "P:16384:1",                              false },
        { "CC:1:2:3|",                              false },   // an empty last item
        { "|CC:1:2:3",                              false },
        { "CC:1:2:3||CC:1:2:4",                     false },
        { "CC:1:2:5|CC:1:2:4",                      false },   // out of order
        { "NOn:60:100:0|NOn:60:90:4",               false },   // a note struck again is ended first
        { "NOn:60:100:0:9",                         false },   // a field too many
        { "Foo:1:2:3",                              false },
    };

    for (auto& c : cases)
    {
        // The flag starts at the opposite of the expected answer, so a reader that never sets it
        // fails.
        bool isLoopsOwn = ! c.isLoopsOwn;
        const auto loop = loopFromString (c.text, &isLoopsOwn);
        EXPECT_EQ (isLoopsOwn, c.isLoopsOwn) << c.text;
        if (isLoopsOwn)
        {
            // A text the loop calls its own must be written back unchanged.
            EXPECT_EQ (loopToString (loop), c.text);
        }
    }

    bool denseIsLoopsOwn = false;
    const auto dense = sequenceToString (denseLoop (16));
    // A long generated loop's own text must be recognized as such, not only the short cases above.
    loopFromString (dense, &denseIsLoopsOwn);
    EXPECT_TRUE (denseIsLoopsOwn);
}
