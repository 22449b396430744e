// The flat form a loop travels in, and the sequence built from it for views.

#include <gtest/gtest.h>

#include <unordered_map>

#include "engine/FlatLoop.h"
#include "engine/SequenceText.h"

namespace
{
    juce::MidiMessage at (juce::MidiMessage m, double tick)
    {
        m.setTimeStamp (tick);
        return m;
    }

    std::vector<std::string> eventsOf (const FlatLoop& loop)
    {
        std::vector<std::string> lines;
        for (auto& e : loop)
            lines.push_back ((juce::String::toHexString (e.bytes, 3) + " @ " + juce::String (e.tick)).toStdString());
        return lines;
    }

    /** Every message with its time and the index of its paired note-off. */
    std::vector<std::string> describe (const juce::MidiMessageSequence& s)
    {
        std::unordered_map<const void*, int> indexOf;
        for (int i = 0; i < s.getNumEvents(); ++i)
            indexOf[s.getEventPointer (i)] = i;

        std::vector<std::string> lines;
        for (auto* e : s)
        {
            const auto off = e->noteOffObject != nullptr ? indexOf.at (e->noteOffObject) : -1;
            lines.push_back ((juce::String::toHexString (e->message.getRawData(), e->message.getRawDataSize())
                              + " @ " + juce::String (e->message.getTimeStamp()) + " -> " + juce::String (off)).toStdString());
        }
        return lines;
    }
}

TEST (FlatLoop, TakesASequencesChannelMessagesInOrderAtWholeTicks)
{
    juce::MidiMessageSequence sequence;
    sequence.addEvent (at (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100), 0.0));
    sequence.addEvent (at (juce::MidiMessage::createSysExMessage ("ab", 2), 5.0));
    sequence.addEvent (at (juce::MidiMessage::programChange (1, 7), 12.9));
    sequence.addEvent (at (juce::MidiMessage::tempoMetaEvent (500000), 13.0));
    sequence.addEvent (at (juce::MidiMessage::pitchWheel (16, 16383), 20.0));
    sequence.addEvent (at (juce::MidiMessage::noteOff (3, 60), 479.5));

    const auto loop = FlatLoop::fromSequence (sequence);

    // System exclusive and meta events have no place in a loop; a two-byte
    // message keeps a zero third byte.
    EXPECT_EQ (eventsOf (loop), (std::vector<std::string> { "92 3c 64 @ 0", "c0 07 00 @ 12", "ef 7f 7f @ 20", "82 3c 00 @ 479" }));
    EXPECT_EQ (loop.getLastTick(), 479);
    EXPECT_EQ (describe (loop.toSequence()), (std::vector<std::string> { "92 3c 64 @ 0 -> 3", "c0 07 @ 12 -> -1",
                                                                         "ef 7f 7f @ 20 -> -1", "82 3c 00 @ 479 -> -1" }));
}

TEST (FlatLoop, TheSequenceOfALoopReadFromTextPairsAsTheFrameworkDoes)
{
    // Keys that sound again before their note-off, note-ons of velocity 0 and
    // notes that never end: the text is read once as a flat loop, and its
    // sequence must be the one pairing the same messages in a sequence gives.
    const char* texts[] = {
        "NOn:60:100:0|NOn:60:90:10|NOff:60:30|NOn:61:0:40",
        "NOn:60:100:0|NOn:62:100:0|NOff:62:5|NOn:60:100:5|NOff:60:9",
        "NOn:64:100:0|CC:64:5:0|NOn:64:100:0",
        "",
    };

    for (auto* text : texts)
    {
        const auto loop = loopFromString (text);
        auto reference = loop.toSequence();
        reference.updateMatchedPairs();

        EXPECT_EQ (describe (loop.toSequence()), describe (reference)) << text;
        EXPECT_EQ (loopToString (loop), sequenceToString (reference)) << text;
    }
}
