#include "SequenceText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A dense loop of many beats has hundreds of thousands of items, and its text is
// written on every change of the loop and on every save. Both directions
// therefore walk the text once, front to back: no text grows item by item (each
// growth would copy all of it again), and reading splits nothing into strings.

namespace
{
    void appendNumber (std::string& out, juce::int64 value)
    {
        char digits[24];
        const auto written = std::to_chars (digits, digits + sizeof (digits), value);
        out.append (digits, written.ptr);
    }

    void appendItem (std::string& out, const juce::MidiMessage& m)
    {
        const auto* data = m.getRawData();
        const auto tick = (juce::int64) m.getTimeStamp();

        if (m.getRawDataSize() >= 3 && data[0] >= 0x80 && data[0] <= 0x9f)
        {
            if (data[0] >= 0x90 && data[2] > 0)
            {
                out += "NOn:";
                appendNumber (out, data[1]);
                out += ':';
                appendNumber (out, data[2]);
            }
            else
            {
                out += "NOff:";
                appendNumber (out, data[1]);
            }
        }
        else if (m.isController())
        {
            out += "CC:";
            appendNumber (out, m.getControllerNumber());
            out += ':';
            appendNumber (out, m.getControllerValue());
        }
        else if (m.isPitchWheel())
        {
            out += "P:";
            appendNumber (out, m.getPitchWheelValue());
        }
        else
        {
            return;   // an empty item keeps the event's place
        }

        out += ':';
        appendNumber (out, tick);
    }

    /** One item's fields, where they start in the text. Reading a number stops at
        the first character that cannot continue it, and neither separator can, so
        each field is read where it stands. */
    struct Fields
    {
        static constexpr int maxRead = 4;   // the kind and up to three numbers

        const char* start[maxRead] {};
        const char* kindEnd = nullptr;
        int count = 0;

        void split (const char* item, const char* itemEnd)
        {
            count = 0;

            for (auto* field = item;; ++field)
            {
                auto* fieldEnd = std::find (field, itemEnd, ':');

                if (count == 0)
                    kindEnd = fieldEnd;
                if (count < maxRead)
                    start[count] = field;
                ++count;

                if (fieldEnd == itemEnd)
                    break;
                field = fieldEnd;
            }
        }

        bool kindIs (const char* name) const
        {
            const auto length = std::strlen (name);
            return (size_t) (kindEnd - start[0]) == length && std::equal (name, name + length, start[0]);
        }

        int readInt (int index) const
        {
            return index < count ? std::atoi (start[index]) : 0;
        }

        double readTick (int index) const
        {
            if (index >= count)
                return 0.0;

            // Ticks are plain decimals. What is no number, or lies beyond any loop a
            // 32-bit tick count can hold, reads as 0 like any other unusable field.
            const auto value = std::strtod (start[index], nullptr);
            return std::isfinite (value) && std::abs (value) < 2147483648.0 ? value : 0.0;
        }
    };
}

juce::String sequenceToString (const juce::MidiMessageSequence& sequence)
{
    std::string text;
    text.reserve ((size_t) sequence.getNumEvents() * 18);

    for (int i = 0; i < sequence.getNumEvents(); ++i)
    {
        if (i > 0)
            text += '|';
        appendItem (text, sequence.getEventPointer (i)->message);
    }

    return juce::String::fromUTF8 (text.data(), (int) text.size());
}

juce::MidiMessageSequence sequenceFromString (const juce::String& text)
{
    const auto* const begin = text.toRawUTF8();
    const auto* const end = begin + text.getNumBytesAsUTF8();

    // The items are read first and put in time order once: equal ticks keep text
    // order, as inserting them one by one would, but a long text in reverse order
    // costs n log n instead of n squared (a long loop text may come from any
    // host's saved project).
    std::vector<juce::MidiMessage> messages;
    messages.reserve ((size_t) std::count (begin, end, '|') + 1);

    Fields fields;

    for (auto* item = begin; item < end;)
    {
        auto* itemEnd = std::find (item, end, '|');

        if (itemEnd > item)
        {
            fields.split (item, itemEnd);

            if (fields.kindIs ("NOn"))
            {
                auto velocity = fields.readInt (2) & 0xff;
                if (velocity > 127)
                    velocity = 127;
                messages.emplace_back (0x90, fields.readInt (1) & 0x7f, velocity, fields.readTick (3));
            }
            else if (fields.kindIs ("NOff"))
            {
                messages.emplace_back (0x80, fields.readInt (1) & 0x7f, 0, fields.readTick (2));
            }
            else if (fields.kindIs ("CC"))
            {
                messages.emplace_back (0xb0, fields.readInt (1) & 0x7f, fields.readInt (2) & 0x7f, fields.readTick (3));
            }
            else if (fields.kindIs ("P"))
            {
                const auto value = fields.readInt (1);
                messages.emplace_back (0xe0, value & 0x7f, (value >> 7) & 0x7f, fields.readTick (2));
            }
        }

        if (itemEnd == end)
            break;
        item = itemEnd + 1;
    }

    std::stable_sort (messages.begin(), messages.end(),
                      [] (const juce::MidiMessage& a, const juce::MidiMessage& b)
                      { return a.getTimeStamp() < b.getTimeStamp(); });

    // Appended in time order, each event lands at the end of the list. A note that
    // starts again while it still sounds is ended just before, and each note-on is
    // linked to the note-off that ends it, as the framework's pair matching does;
    // done here in the same pass, because the framework searches forward from every
    // note-on and inserts each of those note-offs into the middle of its list.
    juce::MidiMessageSequence sequence;
    juce::MidiMessageSequence::MidiEventHolder* sounding[128] {};

    for (const auto& message : messages)
    {
        const auto note = message.getNoteNumber() & 0x7f;

        if (message.isNoteOn())
        {
            if (auto* previous = sounding[note])
                previous->noteOffObject = sequence.addEvent (juce::MidiMessage (0x80, note, 0, message.getTimeStamp()));

            sounding[note] = sequence.addEvent (message);
        }
        else if (message.isNoteOff())
        {
            auto* ending = sequence.addEvent (message);

            if (auto* started = sounding[note])
                started->noteOffObject = ending;

            sounding[note] = nullptr;
        }
        else
        {
            sequence.addEvent (message);
        }
    }

    return sequence;
}
