#include "LoopEventList.h"

#include <algorithm>
#include <array>

namespace
{
    bool isNoteMessage (const LoopEventList::Event& e) noexcept
    {
        const auto kind = e.bytes[0] & 0xf0;
        return kind == 0x80 || kind == 0x90;
    }
}

void LoopEventList::clear() noexcept
{
    events.clear();
    stepUsed = 0;
    stepTicks = 0;
    inOrder = true;
    soundingKeys.fill (0);
    notesCounted = true;
    noteOns = noteOffs = addedNoteOffs = 0;
}

void LoopEventList::beginStep (int firstTick, int lastTick)
{
    jassert (stepTicks == 0);

    if (lastTick < firstTick)
        return;

    stepStart = firstTick;
    stepTicks = (unsigned int) ((juce::int64) lastTick - firstTick + 1);
    stepCountStorage.assign ((size_t) stepTicks + 1, 0);
    stepUsed = 0;
}

void LoopEventList::reserveInStep (size_t count)
{
    if (stepUsed + count <= stepCapacity)
        return;

    const auto capacity = juce::jmax (stepUsed + count, 2 * stepCapacity, (size_t) 1024);
    std::unique_ptr<Event[]> larger (new Event[capacity]);
    std::copy (stepBuffer.get(), stepBuffer.get() + stepUsed, larger.get());
    stepBuffer = std::move (larger);
    stepOrdered.reset (new Event[capacity]);
    stepCapacity = capacity;
}

void LoopEventList::endStep()
{
    if (stepTicks == 0)
        return;

    // The step's bounds and buffers are read into locals once: through the
    // members, every store into the counts or the events would make the
    // compiler read them again.
    const auto* in = stepBuffer.get();
    auto* ordered = stepOrdered.get();
    auto* stepCounts = stepCountStorage.data();
    const auto used = stepUsed;
    const auto start = stepStart;
    const auto ticks = stepTicks;

    // Counted here rather than as the events come: the lanes' walks, which
    // write them, are the tightest loops of a generation.
    for (size_t i = 0; i < used; ++i)
        ++stepCounts[(unsigned int) (in[i].tick - start) + 1];

    // counts[k] becomes the place of the first event of the step's k-th tick;
    // the running total stays in a register rather than being read back.
    unsigned int total = 0;
    for (unsigned int k = 1; k <= ticks; ++k)
    {
        total += stepCounts[k];
        stepCounts[k] = total;
    }

    // Put in order in a buffer of the step's own, which stays in the cache, and
    // appended to the list as a whole: growing the list in place would first
    // fill the new room with zeros only to write over them.
    for (size_t i = 0; i < used; ++i)
    {
        const auto e = in[i];
        ordered[stepCounts[(unsigned int) (e.tick - start)]++] = e;
    }

    // The step comes after what the list held as long as it starts no earlier
    // than the list's last event.
    if (stepUsed > 0 && ! events.empty())
        inOrder = inOrder && events.back().tick <= ordered[0].tick;

    for (size_t i = 0; i < stepUsed; ++i)
        countNote (ordered[i]);

    events.insert (events.end(), ordered, ordered + stepUsed);

    stepTicks = 0;
    stepUsed = 0;
}

void LoopEventList::sortByTime()
{
    const auto n = events.size();
    if (n < 2 || inOrder)
        return;

    inOrder = true;
    notesCounted = false;

    auto lowest = events.front().tick, highest = lowest;
    bool ordered = true;
    for (size_t i = 1; i < n; ++i)
    {
        const auto tick = events[i].tick;
        ordered = ordered && events[i - 1].tick <= tick;
        lowest = std::min (lowest, tick);
        highest = std::max (highest, tick);
    }

    if (ordered)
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

namespace
{
    /** Channel and note byte: a note-on pairs with the next note message of its key. */
    size_t keyOf (const LoopEventList::Event& e) noexcept
    {
        return (size_t) ((e.bytes[0] & 0x0f) * 256 + e.bytes[1]);
    }
}

void LoopEventList::countNotes()
{
    if (notesCounted)
        return;

    noteOns = noteOffs = addedNoteOffs = 0;
    soundingKeys.fill (0);

    for (auto& e : events)
        countNote (e);

    notesCounted = true;
}

FlatLoop LoopEventList::takeLoop()
{
    if (addedNoteOffs != 0)
    {
        auto loop = toLoop();
        clear();
        return loop;
    }

    // The events become the loop as they are, and the list gets room for as many
    // again: one allocation, as a copy would cost, without writing them twice.
    const auto count = events.size();
    FlatLoop loop (std::move (events));
    events = {};
    events.reserve (count);
    clear();
    return loop;
}

FlatLoop LoopEventList::toLoop() const
{
    // The loop's array is allocated once, at its final size, and filled in order.
    // When every note ends before its key sounds again, as in generated loops,
    // there is nothing to add and the events are copied as a whole.
    if (addedNoteOffs == 0)
        return FlatLoop (std::vector<Event> (events.begin(), events.end()));

    std::vector<Event> loop;
    loop.reserve (events.size() + (size_t) addedNoteOffs);
    std::vector<juce::uint8> sounding (LoopEventList::numKeys, 0);

    for (auto& e : events)
    {
        if (isNoteMessage (e))
        {
            const auto key = keyOf (e);
            const auto noteOn = FlatLoop::isSoundingNoteOn (e);

            // The key sounds again before it was released: a note-off goes just before.
            if (noteOn && sounding[key])
            {
                auto& off = loop.emplace_back();
                off.tick = e.tick;
                off.bytes[0] = (juce::uint8) (0x80 | (e.bytes[0] & 0x0f));
                off.bytes[1] = (juce::uint8) (e.bytes[1] & 0x7f);
                off.bytes[2] = 0;
            }

            sounding[key] = noteOn;
        }

        loop.push_back (e);
    }

    return FlatLoop (std::move (loop));
}
