#include "LoopEventList.h"

#include <algorithm>
#include <array>

void LoopEventList::clear() noexcept
{
    // The counts of a step left open go back to zero.
    if (stepTicks != 0 && stepUsed != 0)
        std::fill (stepCounts.get(), stepCounts.get() + (stepLastTick - stepStart) + 2, 0u);

    events.clear();
    stepUsed = 0;
    stepTicks = 0;
    stepNotes.clear();
    inOrder = true;
    soundingKeys.fill (0);
    notesCounted = true;
    noteOns = noteOffs = addedNoteOffs = 0;
}

void LoopEventList::beginStep (int firstTick, int lastTick)
{
    jassert (stepTicks == 0);

    const auto ticks = (juce::int64) lastTick - firstTick + 1;

    if (ticks < 1 || ticks > (juce::int64) maxStepTicks)
        return;

    // Counts for each tick and one more, zeroed once: endStep() leaves them zero.
    if ((size_t) ticks + 1 > stepCountCapacity)
    {
        stepCountCapacity = juce::jmax ((size_t) ticks + 1, (size_t) 4096);
        stepCounts.reset (new juce::uint32[stepCountCapacity]());
    }

    stepStart = firstTick;
    stepLastTick = firstTick;
    stepTicks = (unsigned int) ticks;
    stepUsed = 0;
    stepNotes.clear();
}

LoopEventList::Event* LoopEventList::reserveInStep (size_t count)
{
    if (stepUsed + count > stepCapacity)
    {
        const auto capacity = juce::jmax (stepUsed + count, 2 * stepCapacity, (size_t) 1024);
        std::unique_ptr<Event[]> larger (new Event[capacity]);
        std::copy (stepBuffer.get(), stepBuffer.get() + stepUsed, larger.get());
        stepBuffer = std::move (larger);
        stepCapacity = capacity;
    }

    return stepBuffer.get() + stepUsed;
}

void LoopEventList::addInStep (int tick, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
{
    auto& e = *reserveInStep (1);
    set (e, tick, status, data1, data2);
    ++stepUsed;
    ++stepCounts[(unsigned int) (tick - stepStart) + 1];
    stepLastTick = std::max (stepLastTick, tick);

    if (isNoteMessage (e))
        stepNotes.push_back (e);
}

void LoopEventList::endStep()
{
    if (stepTicks == 0)
        return;

    // The step's bounds and buffers are read into locals once: events hold
    // bytes, and through the members every store of one would make the compiler
    // read them all again.
    const auto* in = stepBuffer.get();
    auto* counts = stepCounts.get();
    const auto used = stepUsed;
    const auto start = stepStart;
    const auto ticks = used > 0 ? (unsigned int) (stepLastTick - start) + 1 : 0u;

    // counts[k] becomes the place of the first event of the step's k-th tick;
    // the running total stays in a register rather than being read back.
    juce::uint32 total = 0;
    for (auto* count = counts + 1; count != counts + ticks + 1; ++count)
    {
        total += *count;
        *count = total;
    }

    jassert (total == used);

    // Put in order straight into the list, whose new room is left as it is
    // (FlatLoop::Events) until they are written there. Events move as words,
    // which keeps them out of memory on the way.
    const auto before = events.size();
    events.resize (before + used);
    auto* ordered = events.data() + before;

    for (size_t i = 0; i < used; ++i)
    {
        juce::uint64 word;
        std::memcpy (&word, in + i, sizeof (word));
        std::memcpy (ordered + counts[(unsigned int) (in[i].tick - start)]++, &word, sizeof (word));
    }

    std::fill (counts, counts + ticks + 1, 0u);

    // The step comes after what the list held as long as it starts no earlier
    // than the list's last event.
    if (used > 0 && before > 0)
        inOrder = inOrder && ordered[-1].tick <= ordered[0].tick;

    // The notes in the order they now have, which among themselves is their
    // order of tick, equal ticks in the order they came (few, and mostly in
    // order already: an insertion sort does).
    for (size_t i = 1; i < stepNotes.size(); ++i)
    {
        const auto note = stepNotes[i];
        auto j = i;

        for (; j > 0 && stepNotes[j - 1].tick > note.tick; --j)
            stepNotes[j] = stepNotes[j - 1];

        stepNotes[j] = note;
    }

    for (auto& note : stepNotes)
        countNote (note);

    stepNotes.clear();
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
        return FlatLoop (FlatLoop::Events (events.begin(), events.end()));

    FlatLoop::Events loop;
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
