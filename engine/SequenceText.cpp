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

    /** One event's item; nothing for an event that has none. */
    void appendItem (std::string& out, const juce::uint8* data, int size, juce::int64 tick)
    {
        if (size < 1)
            return;

        const auto kind = data[0] & 0xf0;

        if (size >= 3 && (kind == 0x80 || kind == 0x90))
        {
            if (kind == 0x90 && data[2] > 0)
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
        else if (size >= 3 && kind == 0xb0)
        {
            out += "CC:";
            appendNumber (out, data[1]);
            out += ':';
            appendNumber (out, data[2]);
        }
        else if (size >= 3 && kind == 0xe0)
        {
            out += "P:";
            appendNumber (out, data[1] | (data[2] << 7));
        }
        else
        {
            return;   // an empty item keeps the event's place
        }

        out += ':';
        appendNumber (out, tick);
    }

    /** The items of `count` events joined by "|"; `item (i, text)` appends one. */
    template <typename AppendItem>
    juce::String joinItems (int count, AppendItem&& item)
    {
        std::string text;
        text.reserve ((size_t) count * 18);

        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                text += '|';
            item (i, text);
        }

        return juce::String::fromUTF8 (text.data(), (int) text.size());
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
    return joinItems (sequence.getNumEvents(), [&sequence] (int i, std::string& text)
    {
        const auto& m = sequence.getEventPointer (i)->message;
        appendItem (text, m.getRawData(), m.getRawDataSize(), (juce::int64) m.getTimeStamp());
    });
}

juce::String loopToString (const FlatLoop& loop)
{
    return joinItems (loop.getNumEvents(), [&loop] (int i, std::string& text)
    {
        const auto& e = loop[(size_t) i];
        appendItem (text, e.bytes, juce::MidiMessage::getMessageLengthFromFirstByte (e.bytes[0]), e.tick);
    });
}

FlatLoop loopFromString (const juce::String& text)
{
    const auto* const begin = text.toRawUTF8();
    const auto* const end = begin + text.getNumBytesAsUTF8();

    // The items are read first and put in time order once: equal ticks keep text
    // order, as inserting them one by one would, but a long text in reverse order
    // costs n log n instead of n squared (a long loop text may come from any
    // host's saved project). They are ordered by the time as written, fractions
    // included, and only then cut to whole ticks.
    struct Item
    {
        double time;
        FlatLoop::Event event;
    };

    std::vector<Item> items;
    items.reserve ((size_t) std::count (begin, end, '|') + 1);

    const auto add = [&items] (double time, int status, int data1, int data2)
    {
        items.push_back ({ time, { (int) time, { (juce::uint8) status, (juce::uint8) data1, (juce::uint8) data2 } } });
    };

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
                add (fields.readTick (3), 0x90, fields.readInt (1) & 0x7f, velocity);
            }
            else if (fields.kindIs ("NOff"))
            {
                add (fields.readTick (2), 0x80, fields.readInt (1) & 0x7f, 0);
            }
            else if (fields.kindIs ("CC"))
            {
                add (fields.readTick (3), 0xb0, fields.readInt (1) & 0x7f, fields.readInt (2) & 0x7f);
            }
            else if (fields.kindIs ("P"))
            {
                const auto value = fields.readInt (1);
                add (fields.readTick (2), 0xe0, value & 0x7f, (value >> 7) & 0x7f);
            }
        }

        if (itemEnd == end)
            break;
        item = itemEnd + 1;
    }

    const auto earlier = [] (const Item& a, const Item& b) { return a.time < b.time; };
    if (! std::is_sorted (items.begin(), items.end(), earlier))
        std::stable_sort (items.begin(), items.end(), earlier);

    // A note that starts again while it still sounds is ended just before, as
    // pairing the note-offs of a sequence would do: the loop then plays and
    // reads back as the sequence of the same text.
    FlatLoop::Events events;
    events.reserve (items.size());
    bool sounding[128] {};

    for (const auto& item : items)
    {
        const auto& e = item.event;
        const auto note = e.bytes[1] & 0x7f;

        if (FlatLoop::isSoundingNoteOn (e))
        {
            if (sounding[note])
                events.push_back ({ e.tick, { 0x80, (juce::uint8) note, 0 } });
            sounding[note] = true;
        }
        else if (FlatLoop::isNoteOff (e))
        {
            sounding[note] = false;
        }

        events.push_back (e);
    }

    return FlatLoop (std::move (events));
}

juce::MidiMessageSequence sequenceFromString (const juce::String& text)
{
    return loopFromString (text).toSequence();
}
