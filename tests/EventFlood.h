#pragma once

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

/** A host flooding the plug-in with MIDI, more than a block may send: every
    block brings `eventsPerBlock` events spread over it, a note-on followed by
    its note-off, note after note, each on the next of the 16 channels' 128 keys.
    Every event can be told apart by its key and velocity, so what comes out is
    checked against what went in: in the same order, never more than a block
    may send, notes dropped only whole, and nothing dropped while there was
    room to wait.
*/
struct EventFlood
{
    int eventsPerBlock = 2600;
    int blockSize = 512;

    static constexpr int keys = 16 * 128;

    /** The note of pair `m`: its channel, key and velocity (1 to 127). */
    static int channelOf (int m)    { return (m % keys) / 128 + 1; }
    static int noteOf (int m)       { return m % 128; }
    static int velocityOf (int m)   { return 1 + (m / keys) % 127; }

    /** The events of flood block `b`, in time order. */
    juce::MidiBuffer block (int b) const
    {
        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) eventsPerBlock * 16);

        for (int i = 0; i < eventsPerBlock; ++i)
        {
            const auto g = b * eventsPerBlock + i;
            const auto m = g / 2;
            const auto message = g % 2 == 0
                ? juce::MidiMessage::noteOn (channelOf (m), noteOf (m), (juce::uint8) velocityOf (m))
                : juce::MidiMessage::noteOff (channelOf (m), noteOf (m), (juce::uint8) velocityOf (m));
            appendAtEnd (midi, message, (int) ((juce::int64) i * blockSize / eventsPerBlock));
        }

        return midi;
    }

    /** MidiBuffer::addEvent looks through the whole buffer for each event's
        place: thousands of events in time order go at the end directly, in
        the buffer's layout (the time, the size, the bytes). */
    static void appendAtEnd (juce::MidiBuffer& midi, const juce::MidiMessage& message, int sample)
    {
        const auto size = message.getRawDataSize();
        const juce::int32 time = sample;
        const auto bytes = (juce::uint16) size;
        midi.data.addArray (reinterpret_cast<const juce::uint8*> (&time), (int) sizeof (time));
        midi.data.addArray (reinterpret_cast<const juce::uint8*> (&bytes), (int) sizeof (bytes));
        midi.data.addArray (message.getRawData(), size);
    }

    /** Which event of the flood `message` is, counted from its first; -1 for
        anything the flood never sent. */
    static int indexOf (const juce::MidiMessage& message)
    {
        if (! message.isNoteOnOrOff() || message.getVelocity() == 0)
            return -1;

        const auto key = (message.getChannel() - 1) * 128 + message.getNoteNumber();
        const auto m = key + keys * (message.getVelocity() - 1);
        return 2 * m + (message.isNoteOn() ? 0 : 1);
    }
};

/** What came out of a flood, block by block, and the checks on it. */
struct FloodOutput
{
    explicit FloodOutput (const EventFlood& f)  : flood (f) {}

    /** A block's output; `b` counts the blocks from the flood's first. */
    void add (const juce::MidiBuffer& midi, int b)
    {
        const auto count = midi.getNumEvents();
        EXPECT_LE (count, mostPerBlock) << "block " << b << " sends over the limit";
        sentBefore.push_back ((int) sent.size());

        for (const auto m : midi)
        {
            const auto g = EventFlood::indexOf (m.getMessage());
            if (g < 0)
            {
                ADD_FAILURE() << "block " << b << " sends " << m.getMessage().getDescription() << ", not the flood's";
                continue;
            }

            if (! sent.empty() && g <= sent.back())
                ++orderBreaks;
            sent.push_back (g);
        }
    }

    /** After `floodBlocks` blocks of the flood and enough quiet ones for all
        that waits to go out: every event in the order it came, each note whole
        or not at all, and the first event dropped only once `mostWaiting`
        events (less the room kept for a note-off) would have waited. */
    void check (int floodBlocks, int mostWaiting, bool expectDrops) const
    {
        EXPECT_EQ (orderBreaks, 0) << "events that went out before events that came in earlier";

        const auto total = floodBlocks * flood.eventsPerBlock;
        std::vector<char> out ((size_t) total, 0);
        for (auto g : sent)
            if (g >= 0 && g < total)
                out[(size_t) g] = 1;

        int firstDropped = -1, halfNotes = 0;
        for (int g = 0; g < total; ++g)
        {
            if (! out[(size_t) g] && firstDropped < 0)
                firstDropped = g;
            if (g % 2 == 0 && g + 1 < total && out[(size_t) g] != out[(size_t) g + 1])
                ++halfNotes;
        }

        EXPECT_EQ (halfNotes, 0) << "notes whose note-on or note-off alone went out";

        if (! expectDrops)
        {
            EXPECT_EQ (firstDropped, -1) << "event " << firstDropped << " was dropped";
            return;
        }

        ASSERT_GE (firstDropped, 0) << "the flood must fill the queue";
        const auto b = firstDropped / flood.eventsPerBlock;
        ASSERT_LT ((size_t) b, sentBefore.size());
        const auto waitingBefore = b * flood.eventsPerBlock - sentBefore[(size_t) b];
        // Room is kept for the note-off of the one note that can be sounding.
        EXPECT_GT (waitingBefore + flood.eventsPerBlock, mostWaiting - 2)
            << "event " << firstDropped << " (block " << b << ") was dropped with only " << waitingBefore << " waiting";
    }

    const EventFlood& flood;
    int mostPerBlock = 2048;
    std::vector<int> sent, sentBefore;
    int orderBreaks = 0;
};
