#include "SequenceText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// A dense loop of many beats has hundreds of thousands of items, and its text is
// written on every change of the loop and on every save. Writing measures the
// text first and then writes it once into a string of that size; reading walks
// the text once, front to back, and splits nothing into strings.

namespace
{
    /** Measures a text (first pass) or writes it (second pass), so the text is
        made once at its exact size, straight in the string that holds it. */
    /** The number of decimal digits of `magnitude`. */
    inline size_t digitsOf (juce::uint64 magnitude) noexcept
    {
        size_t digits = 1;
        for (; magnitude > 0xffffffffu; magnitude /= 10000)
            digits += 4;

        auto small = (juce::uint32) magnitude;
        for (; small >= 10000; small /= 10000)
            digits += 4;
        return digits + (small >= 10) + (small >= 100) + (small >= 1000);
    }

    inline juce::uint64 magnitudeOf (juce::int64 value) noexcept
    {
        return value < 0 ? 0 - (juce::uint64) value : (juce::uint64) value;
    }

    struct TextLength
    {
        size_t size = 0;

        void put (char) noexcept                          { ++size; }
        void put (const char*, size_t length) noexcept    { size += length; }
        void putNumber (juce::int64 value) noexcept       { size += (value < 0 ? 1 : 0) + digitsOf (magnitudeOf (value)); }
    };

    struct TextWriter
    {
        char* out;

        void put (char c) noexcept                        { *out++ = c; }
        void put (const char* text, size_t length) noexcept
        {
            std::memcpy (out, text, length);
            out += length;
        }

        /** Digits go straight to their places, from the last, two at a time. */
        void putNumber (juce::int64 value) noexcept
        {
            static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                            "8081828384858687888990919293949596979899";
            if (value < 0)
                put ('-');

            const auto wide = magnitudeOf (value);
            out += digitsOf (wide);
            auto* digit = out;

            // Every number of a loop fits 32 bits, whose arithmetic is cheaper.
            auto magnitude = wide;
            for (; magnitude > 0xffffffffu; magnitude /= 100)
            {
                const auto pair = (size_t) (magnitude % 100) * 2;
                *--digit = pairs[pair + 1];
                *--digit = pairs[pair];
            }

            auto small = (juce::uint32) magnitude;
            for (; small >= 100; small /= 100)
            {
                const auto pair = (size_t) (small % 100) * 2;
                *--digit = pairs[pair + 1];
                *--digit = pairs[pair];
            }

            if (small >= 10)
            {
                *--digit = pairs[small * 2 + 1];
                *--digit = pairs[small * 2];
            }
            else
            {
                *--digit = (char) ('0' + small);
            }
        }
    };

    /** One event's item; nothing for an event that has none. */
    template <typename Text>
    void putItem (Text& out, const juce::uint8* data, int size, juce::int64 tick)
    {
        if (size < 1)
            return;

        const auto kind = data[0] & 0xf0;

        if (size >= 3 && (kind == 0x80 || kind == 0x90))
        {
            if (kind == 0x90 && data[2] > 0)
            {
                out.put ("NOn:", 4);
                out.putNumber (data[1]);
                out.put (':');
                out.putNumber (data[2]);
            }
            else
            {
                out.put ("NOff:", 5);
                out.putNumber (data[1]);
            }
        }
        else if (size >= 3 && kind == 0xb0)
        {
            out.put ("CC:", 3);
            out.putNumber (data[1]);
            out.put (':');
            out.putNumber (data[2]);
        }
        else if (size >= 3 && kind == 0xe0)
        {
            out.put ("P:", 2);
            out.putNumber (data[1] | (data[2] << 7));
        }
        else
        {
            return;   // an empty item keeps the event's place
        }

        out.put (':');
        out.putNumber (tick);
    }

    /** The items of `count` events joined by "|"; `item (i, text)` puts one. */
    template <typename PutItem>
    juce::String joinItems (int count, PutItem&& item)
    {
        TextLength length;
        for (int i = 0; i < count; ++i)
            item (i, length);

        length.size += (size_t) juce::jmax (0, count - 1);

        if (length.size == 0)
            return {};

        // The text is plain ASCII: its bytes go straight into the string's own
        // storage, with nothing to convert or copy after.
        juce::String text;
        text.preallocateBytes (length.size);
        auto* const start = text.getCharPointer().getAddress();
        TextWriter writer { start };

        for (int i = 0; i < count; ++i)
        {
            if (i > 0)
                writer.put ('|');
            item (i, writer);
        }

        jassert ((size_t) (writer.out - start) == length.size);
        *writer.out = 0;
        return text;
    }

    /** A plain decimal of up to nine digits, with or without "-", as the C
        library reads it, read here at a fraction of its cost: the common case
        of every text this program writes. Null for anything else. */
    const char* readPlainDecimal (const char* text, int& value) noexcept
    {
        const auto negative = *text == '-';
        const auto* digit = text + (negative ? 1 : 0);
        int magnitude = 0, digits = 0;

        for (; (unsigned char) (*digit - '0') < 10; ++digit)
        {
            if (++digits > 9)
                return nullptr;
            magnitude = magnitude * 10 + (*digit - '0');
        }

        if (digits == 0)
            return nullptr;

        value = negative ? -magnitude : magnitude;
        return digit;
    }

    /** Whether a plain decimal that ends at `end` is written as this program
        writes its value: no leading zero, no "-0". */
    bool isWrittenForm (const char* text, const char* end) noexcept
    {
        const auto* first = text + (*text == '-' ? 1 : 0);
        return end - first == 1 ? ! (*text == '-' && *first == '0') : *first != '0';
    }

    enum class Kind { none, noteOn, noteOff, controller, pitchBend };

    /** An item's kind and its numbers: the tick, and the one or two before it. */
    struct ItemValues
    {
        Kind kind = Kind::none;
        int numbers[2] {};
        double tick = 0.0;
    };

    int numbersBeforeTick (Kind kind) noexcept
    {
        return kind == Kind::noteOn || kind == Kind::controller ? 2 : 1;
    }

    /** Whether writing `values` gives its numbers back unchanged. */
    bool writesBackAsRead (const ItemValues& v) noexcept
    {
        const auto isDataByte = [] (int n) { return n >= 0 && n <= 127; };

        switch (v.kind)
        {
            case Kind::noteOn:      return isDataByte (v.numbers[0]) && v.numbers[1] >= 1 && v.numbers[1] <= 127;
            case Kind::noteOff:     return isDataByte (v.numbers[0]);
            case Kind::controller:  return isDataByte (v.numbers[0]) && isDataByte (v.numbers[1]);
            case Kind::pitchBend:   return v.numbers[0] >= 0 && v.numbers[0] <= 16383;
            case Kind::none:        break;
        }

        return false;
    }

    /** An item just as this program writes it (its kind, then plain decimals
        and nothing else), read in one pass. Returns where it ends, or null for
        any other item, which the general reading takes as the C library reads
        it. The text ends with a zero, so looking ahead never leaves it.
        `asWritten` is cleared when writing the item would not give it back. */
    const char* readWrittenItem (const char* item, ItemValues& values, bool& asWritten) noexcept
    {
        const char* p = nullptr;

        if (item[0] == 'N' && item[1] == 'O' && item[2] == 'n' && item[3] == ':')
            values.kind = Kind::noteOn, p = item + 4;
        else if (item[0] == 'N' && item[1] == 'O' && item[2] == 'f' && item[3] == 'f' && item[4] == ':')
            values.kind = Kind::noteOff, p = item + 5;
        else if (item[0] == 'C' && item[1] == 'C' && item[2] == ':')
            values.kind = Kind::controller, p = item + 3;
        else if (item[0] == 'P' && item[1] == ':')
            values.kind = Kind::pitchBend, p = item + 2;
        else
            return nullptr;

        bool sameWhenWritten = true;

        for (int i = 0; i < numbersBeforeTick (values.kind); ++i)
        {
            const auto* number = p;
            p = readPlainDecimal (p, values.numbers[i]);
            if (p == nullptr || *p != ':')
                return nullptr;
            sameWhenWritten = sameWhenWritten && isWrittenForm (number, p);
            ++p;
        }

        int tick = 0;
        const auto* tickText = p;
        p = readPlainDecimal (p, tick);
        if (p == nullptr || (*p != '|' && *p != 0))
            return nullptr;

        values.tick = (double) tick;
        asWritten = asWritten && sameWhenWritten && isWrittenForm (tickText, p) && writesBackAsRead (values);
        return p;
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
            if (index >= count)
                return 0;

            // atoi stops at the first character that is no digit, as this does.
            int value = 0;
            return readPlainDecimal (start[index], value) != nullptr ? value : std::atoi (start[index]);
        }

        double readTick (int index) const
        {
            if (index >= count)
                return 0.0;

            // A whole tick as this program writes it ends at a separator or the end
            // of the text; anything else (a fraction, an exponent, hexadecimal) is
            // read by the C library.
            int whole = 0;
            if (const auto* after = readPlainDecimal (start[index], whole))
                if (*after == ':' || *after == '|' || *after == 0)
                    return (double) whole;

            // Ticks are plain decimals. What is no number, or lies beyond any loop a
            // 32-bit tick count can hold, reads as 0 like any other unusable field.
            const auto value = std::strtod (start[index], nullptr);
            return std::isfinite (value) && std::abs (value) < 2147483648.0 ? value : 0.0;
        }
    };
}

juce::String sequenceToString (const juce::MidiMessageSequence& sequence)
{
    return joinItems (sequence.getNumEvents(), [&sequence] (int i, auto& text)
    {
        const auto& m = sequence.getEventPointer (i)->message;
        putItem (text, m.getRawData(), m.getRawDataSize(), (juce::int64) m.getTimeStamp());
    });
}

juce::String loopToString (const FlatLoop& loop)
{
    return joinItems (loop.getNumEvents(), [&loop] (int i, auto& text)
    {
        // Every kind that has an item is three bytes long; the others have none.
        const auto& e = loop[(size_t) i];
        putItem (text, e.bytes, 3, e.tick);
    });
}

FlatLoop loopFromString (const juce::String& text, bool* textIsLoopsOwn)
{
    const auto* const begin = text.toRawUTF8();
    const auto* const end = begin + std::strlen (begin);   // the framework would count it a character at a time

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

    const auto addItem = [&add] (const ItemValues& v)
    {
        switch (v.kind)
        {
            case Kind::noteOn:
            {
                auto velocity = v.numbers[1] & 0xff;
                if (velocity > 127)
                    velocity = 127;
                add (v.tick, 0x90, v.numbers[0] & 0x7f, velocity);
                break;
            }
            case Kind::noteOff:     add (v.tick, 0x80, v.numbers[0] & 0x7f, 0); break;
            case Kind::controller:  add (v.tick, 0xb0, v.numbers[0] & 0x7f, v.numbers[1] & 0x7f); break;
            case Kind::pitchBend:   add (v.tick, 0xe0, v.numbers[0] & 0x7f, (v.numbers[0] >> 7) & 0x7f); break;
            case Kind::none:        break;
        }
    };

    Fields fields;
    ItemValues values;
    bool asWritten = true;

    for (auto* item = begin; item < end;)
    {
        const char* itemEnd = readWrittenItem (item, values, asWritten);

        if (itemEnd == nullptr)
        {
            asWritten = false;
            itemEnd = std::find (item, end, '|');
            values.kind = Kind::none;

            if (itemEnd > item)
            {
                fields.split (item, itemEnd);

                if (fields.kindIs ("NOn"))
                    values.kind = Kind::noteOn;
                else if (fields.kindIs ("NOff"))
                    values.kind = Kind::noteOff;
                else if (fields.kindIs ("CC"))
                    values.kind = Kind::controller;
                else if (fields.kindIs ("P"))
                    values.kind = Kind::pitchBend;

                if (values.kind != Kind::none)
                {
                    const auto count = numbersBeforeTick (values.kind);
                    for (int i = 0; i < count; ++i)
                        values.numbers[i] = fields.readInt (i + 1);
                    values.tick = fields.readTick (count + 1);
                }
            }
        }

        addItem (values);

        if (itemEnd == end)
            break;
        item = itemEnd + 1;
    }

    const auto earlier = [] (const Item& a, const Item& b) { return a.time < b.time; };
    if (! std::is_sorted (items.begin(), items.end(), earlier))
    {
        asWritten = false;
        std::stable_sort (items.begin(), items.end(), earlier);
    }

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
            {
                asWritten = false;
                events.push_back ({ e.tick, { 0x80, (juce::uint8) note, 0 } });
            }
            sounding[note] = true;
        }
        else if (FlatLoop::isNoteOff (e))
        {
            sounding[note] = false;
        }

        events.push_back (e);
    }

    // A text that ends in "|" has an empty last item, which writing leaves out.
    if (textIsLoopsOwn != nullptr)
        *textIsLoopsOwn = asWritten && (begin == end || end[-1] != '|');

    return FlatLoop (std::move (events));
}

juce::MidiMessageSequence sequenceFromString (const juce::String& text)
{
    return loopFromString (text).toSequence();
}
