#include "SequenceText.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace
{
    juce::String itemFor (const juce::MidiMessage& m)
    {
        const auto* data = m.getRawData();
        const auto tick = juce::String ((juce::int64) m.getTimeStamp());

        if (m.getRawDataSize() >= 3 && data[0] >= 0x80 && data[0] <= 0x9f)
        {
            if (data[0] >= 0x90 && data[2] > 0)
                return "NOn:" + juce::String (data[1]) + ":" + juce::String (data[2]) + ":" + tick;

            return "NOff:" + juce::String (data[1]) + ":" + tick;
        }

        if (m.isController())
            return "CC:" + juce::String (m.getControllerNumber()) + ":" + juce::String (m.getControllerValue()) + ":" + tick;

        if (m.isPitchWheel())
            return "P:" + juce::String (m.getPitchWheelValue()) + ":" + tick;

        return {};
    }

    int readInt (const juce::StringArray& fields, int index)
    {
        return index < fields.size() ? std::atoi (fields[index].toRawUTF8()) : 0;
    }

    double readTick (const juce::StringArray& fields, int index)
    {
        if (index >= fields.size())
            return 0.0;

        // Ticks are plain decimals. What is no number, or lies beyond any loop a
        // 32-bit tick count can hold, reads as 0 like any other unusable field.
        const auto value = std::strtod (fields[index].toRawUTF8(), nullptr);
        return std::isfinite (value) && std::abs (value) < 2147483648.0 ? value : 0.0;
    }

}

juce::String sequenceToString (const juce::MidiMessageSequence& sequence)
{
    juce::String text;
    text.preallocateBytes ((size_t) sequence.getNumEvents() * 16);

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        if (i > 0)
            text << "|";
        text << itemFor (sequence.getEventPointer (i)->message);
    }

    return text;
}

juce::MidiMessageSequence sequenceFromString (const juce::String& text)
{
    // The items are read first and put in time order once: equal ticks keep text
    // order, as inserting them one by one would, but a long text in reverse order
    // costs n log n instead of n squared (a long loop text may come from any
    // host's saved project).
    std::vector<juce::MidiMessage> messages;

    for (auto& item : juce::StringArray::fromTokens (text, "|", {}))
    {
        if (item.isEmpty())
            continue;

        const auto fields = juce::StringArray::fromTokens (item, ":", {});
        const auto& kind = fields[0];

        if (kind == "NOn")
        {
            auto velocity = readInt (fields, 2) & 0xff;
            if (velocity > 127)
                velocity = 127;
            messages.emplace_back (0x90, readInt (fields, 1) & 0x7f, velocity, readTick (fields, 3));
        }
        else if (kind == "NOff")
        {
            messages.emplace_back (0x80, readInt (fields, 1) & 0x7f, 0, readTick (fields, 2));
        }
        else if (kind == "CC")
        {
            messages.emplace_back (0xb0, readInt (fields, 1) & 0x7f, readInt (fields, 2) & 0x7f, readTick (fields, 3));
        }
        else if (kind == "P")
        {
            const auto value = readInt (fields, 1);
            messages.emplace_back (0xe0, value & 0x7f, (value >> 7) & 0x7f, readTick (fields, 2));
        }
    }

    std::stable_sort (messages.begin(), messages.end(),
                      [] (const juce::MidiMessage& a, const juce::MidiMessage& b)
                      { return a.getTimeStamp() < b.getTimeStamp(); });

    // A note that starts again while it still sounds is ended just before, as the
    // framework's pair matching does; done here in one pass, because the
    // framework inserts each of those note-offs into the middle of its list.
    juce::MidiMessageSequence sequence;
    bool sounding[128] {};

    for (const auto& message : messages)
    {
        const auto note = message.getNoteNumber() & 0x7f;

        if (message.isNoteOn())
        {
            if (sounding[note])
                sequence.addEvent (juce::MidiMessage (0x80, note, 0, message.getTimeStamp()));
            sounding[note] = true;
        }
        else if (message.isNoteOff())
        {
            sounding[note] = false;
        }

        sequence.addEvent (message);   // in order: each lands at the end
    }

    sequence.updateMatchedPairs();
    return sequence;
}
