#include "LoopEventList.h"

#include <algorithm>
#include <array>

namespace
{
    bool isSoundingNoteOn (const LoopEventList::Event& e) noexcept
    {
        return (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] != 0;
    }

    bool isNoteMessage (const LoopEventList::Event& e) noexcept
    {
        const auto kind = e.bytes[0] & 0xf0;
        return kind == 0x80 || kind == 0x90;
    }
}

void LoopEventList::clear() noexcept
{
    events.clear();
    pairedFrom.clear();
    noteOns = noteOffs = 0;
}

void LoopEventList::sortByTime()
{
    const auto n = events.size();
    if (n < 2)
        return;

    auto lowest = events.front().tick, highest = lowest;
    bool inOrder = true;
    for (size_t i = 1; i < n; ++i)
    {
        const auto tick = events[i].tick;
        inOrder = inOrder && events[i - 1].tick <= tick;
        lowest = std::min (lowest, tick);
        highest = std::max (highest, tick);
    }

    if (inOrder)
        return;

    const auto range = (size_t) ((juce::int64) highest - lowest + 1);

    // Ticks spread far wider than the events are many would make the counts
    // cost more than they save; a comparison sort keeps the same order.
    if (range > 4 * n + 65536)
    {
        std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.tick < b.tick; });
        return;
    }

    // counts[k] ends up as the first index of tick lowest + k.
    counts.assign (range + 1, 0);
    for (auto& e : events)
        ++counts[(size_t) (e.tick - lowest) + 1];
    for (size_t k = 1; k <= range; ++k)
        counts[k] += counts[k - 1];

    sorted.resize (n);
    for (auto& e : events)
        sorted[(size_t) counts[(size_t) (e.tick - lowest)]++] = e;

    std::swap (events, sorted);
}

void LoopEventList::pairNotes()
{
    const auto n = events.size();
    pairedFrom.assign (n, -1);
    noteOns = noteOffs = 0;

    // Walking backwards, the next note message of each key (channel and note
    // byte) is the one a note-on would find first looking forwards.
    std::array<int, 16 * 256> next;
    next.fill (-1);

    for (auto i = (int) n; --i >= 0;)
    {
        const auto& e = events[(size_t) i];
        if (! isNoteMessage (e))
            continue;

        const auto key = (size_t) ((e.bytes[0] & 0x0f) * 256 + e.bytes[1]);

        if (isSoundingNoteOn (e))
        {
            ++noteOns;

            if (const auto following = next[key]; following >= 0)
            {
                pairedFrom[(size_t) following] = i;

                // The key sounds again before it is released: a note-off is added.
                if (isSoundingNoteOn (events[(size_t) following]))
                    ++noteOffs;
            }
        }
        else
        {
            ++noteOffs;
        }

        next[key] = i;
    }
}

juce::MidiMessageSequence LoopEventList::toSequence()
{
    const auto n = events.size();
    const auto paired = pairedFrom.size() == n;
    holders.resize (n);

    juce::MidiMessageSequence sequence;

    for (size_t i = 0; i < n; ++i)
    {
        const auto& e = events[i];
        const auto time = (double) e.tick;
        const auto from = paired ? pairedFrom[i] : -1;
        const auto noteOn = isSoundingNoteOn (e);

        if (from >= 0 && noteOn)
            holders[(size_t) from]->noteOffObject
                = sequence.addEvent (juce::MidiMessage (0x80 | (e.bytes[0] & 0x0f), e.bytes[1] & 0x7f, 0, time));

        auto* holder = sequence.addEvent (juce::MidiMessage (e.bytes[0], e.bytes[1], e.bytes[2], time));
        holders[i] = holder;

        if (from >= 0 && ! noteOn)
            holders[(size_t) from]->noteOffObject = holder;
    }

    return sequence;
}
