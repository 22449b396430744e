#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>

/** A block's worth of channel messages, collected in time order and merged into
    the block's MIDI buffer in one pass.

    Why: juce::MidiBuffer::addEvent walks the buffer from its start to find each
    new event's place, so adding n events costs n x n steps; a loop with ten
    thousand events at one moment stalled a block for half a second. Here each
    event is appended to a list kept inside the object, and merge() shifts the
    buffer's events once, from the back, to make room for all of them.

    The list never touches the heap and holds at most `capacity` events, or the
    lower limit of the port it goes to: add() refuses an event when it is full,
    so the caller decides what waits for the next block.
*/
class MidiBlockOutput
{
public:
    /** The most events one block sends. The VST3 wrapper passes at most 2048
        events a block to the host (Steinberg's limit; the rest are lost), and
        2048 events is also more than a MIDI port carries in the longest block
        at the highest sample rate: a wire at 31,250 bit/s moves 3,125 bytes a
        second, 1,042 three-byte messages; a block of 8192 samples at 192 kHz
        lasts 43 ms and carries 45 of them, at 44.1 kHz 186 ms and 194. Even the
        densest generated loop (118,117 events in 128 beats, 923 a beat) needs
        about 20 a block of 512 samples at 120 BPM. */
    static constexpr int capacity = 2048;

    /** The size, in bytes, of the LV2's MIDI input and output ports: the
        plug-in's description asks hosts for buffers of at least this size
        (rsz:minimumSize; the build writes it there). The framework's wrapper
        would ask for 72 bytes per parameter and 8,192 more, 16,544 bytes: a
        port that holds about 680 events, where a burst of controllers or a
        loop's events together with what thru passes need more. The build
        reads the number from here. */
    static constexpr int lv2PortBytes = 65536;

    /** The most events one block sends through the LV2 wrapper, whatever made
        them (the loop, the live modes, thru, the note-offs of the clean-up):
        what does not fit the output port is lost, note-offs included. The
        wrapper writes the block's parameter changes first, 72 bytes each, and a
        change-of-state message; every MIDI event then takes 24 bytes. With all
        116 parameters changed in one block the port holds
        (65,536 - 16 - 32 - 116 x 72) / 24 = 2,380 events; a block sends no more
        than `capacity` anyway. */
    static constexpr int lv2PortEvents = juce::jmin (capacity, (lv2PortBytes - 16 - 32 - 116 * 72) / 24);

    /** The most events of its own a loop sends a block through the LV2
        wrapper: a block's work stays small (a loop with thousands of events at
        one moment plays them over the next blocks), and the port keeps room
        for what thru passes. */
    static constexpr int lv2PortCapacity = 320;

    int size() const noexcept           { return count; }
    bool isEmpty() const noexcept       { return count == 0; }
    int getFreeSpace() const noexcept   { return limit - count; }

    /** The most events a block may hold from now on: `capacity`, or fewer when
        the port the block goes out through holds fewer. Not while a block is
        being collected. */
    void setLimit (int maxEvents) noexcept   { limit = juce::jlimit (1, capacity, maxEvents); }
    int getLimit() const noexcept            { return limit; }

    /** Adds a message of 1 to 3 bytes at `sampleOffset`. An offset before the
        last one added is moved up to it, so the list stays in time order.
        False, and nothing added, when the list is full. */
    bool add (const juce::uint8* bytes, int numBytes, int sampleOffset) noexcept;

    /** Puts every event collected into `midi`, each after the buffer's own events
        of the same time (as MidiBuffer::addEvent would), and empties the list. */
    void merge (juce::MidiBuffer& midi) noexcept;

    /** Forgets what was collected. */
    void clear() noexcept   { count = 0; }

    /** The bytes juce::MidiBuffer puts before each message: its sample
        position and its size. */
    static constexpr int headerBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

    /** Adds a message at the end of `midi`, none of whose events lies after
        `sampleOffset`, without looking through them for its place as
        MidiBuffer::addEvent does: a block that adds its events in time order
        costs what it adds. Allocates only when the buffer lacks the room. */
    static void append (juce::MidiBuffer& midi, const juce::uint8* bytes, int numBytes, int sampleOffset) noexcept;

    /** Writes one event, in juce::MidiBuffer's layout, at `destination`;
        returns where the next one goes. */
    static juce::uint8* writeEvent (juce::uint8* destination, const juce::uint8* bytes, int numBytes, int sampleOffset) noexcept;

    struct Event
    {
        int sampleOffset;
        juce::uint8 numBytes;
        juce::uint8 bytes[3];
    };

    const Event* begin() const noexcept   { return events.data(); }
    const Event* end() const noexcept     { return events.data() + count; }

private:
    std::array<Event, (size_t) capacity> events {};
    std::array<int, (size_t) capacity> insertAt {};
    int count = 0;
    int limit = capacity;
};
