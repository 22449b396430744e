#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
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
        // Written field by field in place: an event put together on the stack
        // byte by byte and then copied as a whole stalls on reading it back.
        auto& e = events.emplace_back();
        e.tick = tick;
        e.bytes[0] = status;
        e.bytes[1] = data1;
        e.bytes[2] = data2;
    }

    size_t size() const noexcept                        { return events.size(); }
    const Event& operator[] (size_t index) const noexcept { return events[index]; }

    /** Orders the events by tick; events of equal tick keep their order. */
    void sortByTime();

    /** Counts note-ons and note-offs, the note-offs pairing will add included.
        Call after sortByTime(). */
    void countNotes();

    int getNumNoteOns() const noexcept      { return noteOns; }
    int getNumNoteOffs() const noexcept     { return noteOffs; }

    /** The tick of the last event, 0 when there is none. */
    int getLastTick() const noexcept        { return events.empty() ? 0 : events.back().tick; }

    /** The events, in their current order, as a finished loop with the note-offs
        that pairing adds. Call after countNotes(). */
    FlatLoop toLoop() const;

private:
    std::vector<Event> events, sorted;
    std::vector<int> counts;

    int noteOns = 0, noteOffs = 0, addedNoteOffs = 0;
};
