#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "FlatLoop.h"

/** The events of a loop while it is being built: three-byte channel messages at
    whole ticks in one flat array, appended in the order they are made.

    A dense loop has over a hundred thousand events, and building it message by
    message into a juce::MidiMessageSequence (one allocation, one sorted insert
    and a re-scan for note-off pairs per event) took far longer than drawing it.
    Here appending is a store into reserved room, ordering is one stable counting
    pass over the ticks, and the finished loop is one array written once, front
    to back.

    A loop is built step by step, and each step's events lie between its start
    and the next step's. Between beginStep() and endStep() the events inside
    the step's ticks are gathered apart and put in order when the step ends,
    while they are still in the cache; the list then is in order already and
    sortByTime() has nothing left to do. Most of a step's events come as rows,
    one per lane (StepWriter), which hold no notes: the step's notes are the few
    events added one by one, and only they are looked at to pair notes.

    The result holds exactly the events that adding every event to a sequence
    one by one and then calling updateMatchedPairs() gives, in the same order:
    events of equal tick keep the order they were added in, and a note-on whose
    key sounds again before any note-off gets a note-off added just before that
    next note-on, at its time.

    Not thread-safe; its storage is kept from one loop to the next.
*/
class LoopEventList
{
public:
    using Event = FlatLoop::Event;

    /** Empties the list, keeping its storage. */
    void clear() noexcept;

    void add (int tick, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
    {
        if (isInOpenStep (tick))
            addInStep (tick, status, data1, data2);
        else
            addOutsideStep (tick, status, data1, data2);
    }

    /** Adds one row of the open step: events in order of tick, all within the
        step and none of them a note message, such as a lane's messages for one
        step. Each is written and counted at its tick as it comes, with nothing
        else to do in the loop that makes them.
    */
    class StepWriter
    {
    public:
        /** Room for `maxEvents` events. */
        StepWriter (LoopEventList& listToUse, size_t maxEvents)
            : list (listToUse),
              begin (list.reserveInStep (maxEvents)),
              cursor (begin),
              counts (list.stepCounts.get() + 1),
              start (list.stepStart)
        {
        }

        ~StepWriter()
        {
            if (cursor != begin)
            {
                jassert (std::is_sorted (begin, cursor, [] (const Event& a, const Event& b) { return a.tick < b.tick; }));
                list.stepUsed += (size_t) (cursor - begin);
                list.stepLastTick = std::max (list.stepLastTick, cursor[-1].tick);
            }
        }

        forcedinline void add (int tick, juce::uint8 status, juce::uint8 data1, juce::uint8 data2) noexcept
        {
            jassert (list.isInOpenStep (tick) && (status & 0xe0) != 0x80);
            set (*cursor++, tick, status, data1, data2);
            ++counts[(unsigned int) (tick - start)];
        }

        /** Adds an event at each of the `count` ticks from `firstTick` on, the
            i-th with the message bytes bytesOf (i) (status, then the data bytes,
            from the lowest byte up). Two plain loops over the run, which the
            compiler does several events at a time. */
        template <typename BytesOf>
        void addEachTick (int firstTick, int count, BytesOf bytesOf) noexcept
        {
            jassert (count <= 0 || (list.isInOpenStep (firstTick) && list.isInOpenStep (firstTick + count - 1)));
            auto* const out = cursor;

            for (int i = 0; i < count; ++i)
            {
                const auto word = (juce::uint64) (juce::uint32) (firstTick + i) | ((juce::uint64) bytesOf (i) << 32);
                std::memcpy (out + i, &word, sizeof (word));
            }

            auto* const tickCounts = counts + (firstTick - start);

            for (int i = 0; i < count; ++i)
                ++tickCounts[i];

            cursor += juce::jmax (0, count);
        }

    private:
        LoopEventList& list;
        Event* const begin;
        Event* cursor;
        juce::uint32* const counts;   // the count of each tick of the step, from its first
        const int start;

        JUCE_DECLARE_NON_COPYABLE (StepWriter)
    };

    /** True when a step is open and `tick` lies within it. */
    bool isInOpenStep (int tick) const noexcept     { return (unsigned int) (tick - stepStart) < stepTicks; }

    /** Events added from now on at ticks from `firstTick` to `lastTick` wait for
        endStep(); others join the list at once. Not while a step is open. */
    void beginStep (int firstTick, int lastTick);

    /** Appends the step's events to the list in order of tick, events of equal
        tick in the order they were added. */
    void endStep();

    size_t size() const noexcept                        { return events.size(); }
    const Event& operator[] (size_t index) const noexcept { return events[index]; }

    /** Orders the events by tick; events of equal tick keep their order. */
    void sortByTime();

    /** Counts note-ons and note-offs, the note-offs pairing will add included.
        Call after sortByTime(). The list counts the notes as they join it, so
        this only counts again after sortByTime() has changed the order. */
    void countNotes();

    int getNumNoteOns() const noexcept      { return noteOns; }
    int getNumNoteOffs() const noexcept     { return noteOffs; }

    /** The tick of the last event, 0 when there is none. */
    int getLastTick() const noexcept        { return events.empty() ? 0 : events.back().tick; }

    /** The events, in their current order, as a finished loop with the note-offs
        that pairing adds. Call after countNotes(). */
    FlatLoop toLoop() const;

    /** What toLoop() gives, the events moved rather than copied into it; the
        list is left empty, with room for as many events as it gave. */
    FlatLoop takeLoop();

private:
    static forcedinline void set (Event& e, int tick, juce::uint8 status, juce::uint8 data1, juce::uint8 data2) noexcept
    {
       #if JUCE_LITTLE_ENDIAN
        // One store of the whole event, put together in a register: field by
        // field it takes four, and the lanes' walks write little else.
        static_assert (sizeof (Event) == 8 && offsetof (Event, bytes) == 4, "an event is a tick and then its bytes");
        const auto word = (juce::uint64) (juce::uint32) tick | ((juce::uint64) status << 32)
                        | ((juce::uint64) data1 << 40) | ((juce::uint64) data2 << 48);
        std::memcpy (&e, &word, sizeof (word));
       #else
        e.tick = tick;
        e.bytes[0] = status;
        e.bytes[1] = data1;
        e.bytes[2] = data2;
       #endif
    }

    static bool isNoteMessage (const Event& e) noexcept     { return (e.bytes[0] & 0xe0) == 0x80; }

    void addInStep (int tick, juce::uint8 status, juce::uint8 data1, juce::uint8 data2);

    /** Makes room for `count` more events in the open step; returns where the
        next one goes. */
    Event* reserveInStep (size_t count);

    void addOutsideStep (int tick, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
    {
        inOrder = inOrder && (events.empty() || events.back().tick <= tick);
        auto& e = events.emplace_back();
        e.tick = tick;
        e.bytes[0] = status;
        e.bytes[1] = data1;
        e.bytes[2] = data2;
        countNote (e);
    }

    /** Counts `e`, the list's last event so far. */
    void countNote (const Event& e) noexcept
    {
        const auto kind = e.bytes[0] & 0xf0;
        if (kind != 0x80 && kind != 0x90)
            return;

        // Channel and note byte: a note-on pairs with the next note message of its key.
        auto& sounding = soundingKeys[(size_t) ((e.bytes[0] & 0x0f) * 256 + e.bytes[1])];
        const auto noteOn = FlatLoop::isSoundingNoteOn (e);

        if (noteOn)
        {
            ++noteOns;
            addedNoteOffs += sounding;   // the note-off added before it
            noteOffs += sounding;
        }
        else
        {
            ++noteOffs;
        }

        sounding = noteOn ? 1 : 0;
    }

    static constexpr size_t numKeys = 16 * 256;

    FlatLoop::Events events, sorted;
    std::vector<int> counts;

    // The open step's events as they come (left uninitialised until written),
    // its note messages among them and its latest tick with an event. The counts
    // hold at [k + 1] the number of its events at its k-th tick; they are zero
    // again between steps. All kept from step to step.
    std::unique_ptr<Event[]> stepBuffer;
    std::unique_ptr<juce::uint32[]> stepCounts;
    std::vector<Event> stepNotes;
    size_t stepUsed = 0, stepCapacity = 0, stepCountCapacity = 0;
    int stepStart = 0, stepLastTick = 0;
    unsigned int stepTicks = 0;   // 0 while no step is open

    // A step longer than this is not opened: its events join the list as they
    // come and are put in order at the end.
    static constexpr unsigned int maxStepTicks = 1u << 20;

    // The events are known to be in order of tick: sortByTime() has nothing to do.
    bool inOrder = true;

    // The note counts and the keys sounding after the last event hold for the
    // events in their current order: countNotes() has nothing to do.
    bool notesCounted = true;
    std::array<juce::uint8, numKeys> soundingKeys {};

    int noteOns = 0, noteOffs = 0, addedNoteOffs = 0;
};
