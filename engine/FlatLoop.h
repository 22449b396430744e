#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

/** A finished loop: its channel messages at whole ticks in one flat array, in
    time order, events of equal tick in the order they were made.

    This is the form a loop travels in, from the generator to playback, the
    history and the state text. A dense loop has over a hundred thousand events;
    as one array it is made with one allocation and walked front to back, where
    a juce::MidiMessageSequence costs an allocation per event to build, to copy
    and to free. A loop is never changed once made, so the threads that use it
    share one by pointer (Shared) and nobody copies its events.

    A loop made by the generator or read from text has a note-off before every
    note-on of a key that is still sounding, just where pairing note-offs in a
    sequence would add it, so playback sends exactly what a sequence of the same
    loop holds. toSequence() builds that sequence, for what really needs one (a
    view, a file export); it allocates per event, so never on the audio thread.
*/
class FlatLoop
{
public:
    struct Event
    {
        int tick;
        juce::uint8 bytes[3];   // status and two data bytes; unused ones are 0
    };

    using Shared = std::shared_ptr<const FlatLoop>;

    /** Leaves the events a vector makes for itself uninitialised: a loop's
        events are always written before they are read, and a dense loop would
        otherwise have a hundred thousand of them zeroed only to be written over. */
    template <typename T>
    struct UninitialisedAllocator  : std::allocator<T>
    {
        template <typename U>
        struct rebind { using other = UninitialisedAllocator<U>; };

        UninitialisedAllocator() noexcept = default;

        template <typename U>
        UninitialisedAllocator (const UninitialisedAllocator<U>&) noexcept {}

        template <typename U>
        void construct (U* place) noexcept (std::is_nothrow_default_constructible<U>::value)    { ::new ((void*) place) U; }

        template <typename U, typename... Args>
        void construct (U* place, Args&&... args)    { ::new ((void*) place) U (std::forward<Args> (args)...); }
    };

    /** The events of a loop, one after the other. */
    using Events = std::vector<Event, UninitialisedAllocator<Event>>;

    FlatLoop() = default;

    /** Takes `events` as they are; they must be in time order. */
    explicit FlatLoop (Events events) noexcept;

    /** The channel messages of `sequence` in its order, times cut to whole ticks.
        Other events (system exclusive, meta events) are left out. */
    static FlatLoop fromSequence (const juce::MidiMessageSequence& sequence);

    /** A loop shared from now on; `loop` is moved, not copied. */
    static Shared share (FlatLoop&& loop);

    /** The loop as a sequence, each note-on paired with the next note-off of its
        key and channel. */
    juce::MidiMessageSequence toSequence() const;

    /** One event as a message with its tick as time stamp. */
    static juce::MidiMessage toMessage (const Event& event);

    int getNumEvents() const noexcept                       { return (int) events.size(); }
    bool isEmpty() const noexcept                           { return events.empty(); }
    const Event& operator[] (size_t index) const noexcept   { return events[index]; }
    const Event* begin() const noexcept                     { return events.data(); }
    const Event* end() const noexcept                       { return events.data() + events.size(); }

    /** The memory the loop takes: itself and the room its events were given. */
    size_t getMemorySize() const noexcept                   { return sizeof (FlatLoop) + events.capacity() * sizeof (Event); }

    /** The tick of the last event, 0 when there is none. */
    int getLastTick() const noexcept                        { return events.empty() ? 0 : events.back().tick; }

    static bool isSoundingNoteOn (const Event& e) noexcept  { return (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] != 0; }
    static bool isNoteOff (const Event& e) noexcept
    {
        const auto kind = e.bytes[0] & 0xf0;
        return kind == 0x80 || (kind == 0x90 && e.bytes[2] == 0);
    }

private:
    Events events;
};
