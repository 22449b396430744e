// The text form of sequences kept in the state tree.

#include <gtest/gtest.h>

#include "engine/SequenceText.h"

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

TEST (SequenceText, WritesEveryItemKind)
{
    struct Case { juce::MidiMessageSequence sequence; const char* text; };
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
        EXPECT_EQ (b.getChannel(), 1);
        EXPECT_EQ (b.getRawData()[0] & 0xf0, a.getRawData()[0] & 0xf0);
        EXPECT_EQ (b.getRawData()[1], a.getRawData()[1]);
        EXPECT_DOUBLE_EQ (b.getTimeStamp(), a.getTimeStamp());
    }

    // Note pairs are matched.
    EXPECT_EQ (readBack.getIndexOfMatchingKeyUp (0), 3);
    EXPECT_EQ (sequenceToString (readBack), text);
}

TEST (SequenceText, ReadsDamagedTextWithoutFailing)
{
    struct Case { const char* text; const char* readsAs; };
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
            for (int b = 1; b < m.getRawDataSize(); ++b)
                EXPECT_LE (m.getRawData()[b], 127) << c.text;
        }
        EXPECT_EQ (sequenceToString (sequence), c.readsAs) << "from \"" << c.text << "\"";
    }
}

TEST (SequenceText, EqualTicksKeepTheirTextOrder)
{
    const auto sequence = sequenceFromString ("CC:1:5:100|NOn:60:90:0|CC:1:6:100|NOff:60:100");
    EXPECT_EQ (sequenceToString (sequence), "NOn:60:90:0|CC:1:5:100|CC:1:6:100|NOff:60:100");
}
