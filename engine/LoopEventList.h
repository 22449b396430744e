#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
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
    sortByTime() has nothing left to do.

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
        if ((unsigned int) (tick - stepStart) < stepTicks)
        {
            reserveInStep (1);
            StepWriter (*this).add (tick, status, data1, data2);
        }
        else
        {
            addOutsideStep (tick, status, data1, data2);
        }
    }

    /** Adds events in a row without checking for room each time: made with room
        for a number of events (reserveInStep), it keeps its place in a register
        while it writes and hands it back to the list when it goes. */
    class StepWriter
    {
    public:
        explicit StepWriter (LoopEventList& listToUse) noexcept
            : list (listToUse),
              cursor (listToUse.stepBuffer.get() + listToUse.stepUsed),
              start (listToUse.stepStart),
              ticks (listToUse.stepTicks)
        {
        }

        ~StepWriter()   { list.stepUsed = (size_t) (cursor - list.stepBuffer.get()); }

        forcedinline void add (int tick, juce::uint8 status, juce::uint8 data1, juce::uint8 data2)
        {
            if (isInStep (tick))
                addInStep (tick, status, data1, data2);
            else
                list.addOutsideStep (tick, status, data1, data2);
        }

        /** True when `tick` lies within the open step. */
        bool isInStep (int tick) const noexcept
        {
            // One comparison tells a tick inside the step's from any other.
            return (unsigned int) (tick - start) < ticks;
        }

        /** add() for a tick known to lie within the open step. */
        forcedinline void addInStep (int tick, juce::uint8 status, juce::uint8 data1, juce::uint8 data2) noexcept
        {
            jassert (isInStep (tick));

            // Written field by field in place: an event put together on the stack
            // byte by byte and then copied as a whole stalls on reading it back.
            auto& e = *cursor++;
            e.tick = tick;
            e.bytes[0] = status;
            e.bytes[1] = data1;
            e.bytes[2] = data2;
        }

    private:
        LoopEventList& list;
        Event* cursor;
        const int start;
        const unsigned int ticks;

        JUCE_DECLARE_NON_COPYABLE (StepWriter)
    };

    /** Makes room for `count` more events in the open step, for a StepWriter. */
    void reserveInStep (size_t count);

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

    std::vector<Event> events, sorted;
    std::vector<int> counts;

    // The open step's events as they come (left uninitialised until written),
    // and, when it ends, at [k + 1] the number of them at its k-th tick.
    std::unique_ptr<Event[]> stepBuffer, stepOrdered;
    size_t stepUsed = 0, stepCapacity = 0;
    std::vector<unsigned int> stepCountStorage;
    int stepStart = 0;
    unsigned int stepTicks = 0;   // 0 while no step is open

    // The events are known to be in order of tick: sortByTime() has nothing to do.
    bool inOrder = true;

    // The note counts and the keys sounding after the last event hold for the
    // events in their current order: countNotes() has nothing to do.
    bool notesCounted = true;
    std::array<juce::uint8, numKeys> soundingKeys {};

    int noteOns = 0, noteOffs = 0, addedNoteOffs = 0;
};
