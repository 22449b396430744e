#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <limits>
#include <vector>

/** Re-times every message of a block for swing: an event's place inside a swing
    period (half a beat on the sixteenth grid, a beat on the eighth grid) moves
    so that the middle of the period lands at "swingamount" of it. Events pushed
    past the end of a block wait here and go out in a later block, as do events
    beyond what one block may send.

    What waits is kept in time order, in room set aside before the first block:
    a block's work grows with the events it takes in and sends, never with what
    waits. At most `maxPendingEvents` wait; past that, new events are turned away
    whole (a note-on together with its note-off), and room is kept for the
    note-off of every note that went in, so none is left sounding.
*/
class SwingGenerator
{
public:
    SwingGenerator();

    /** The values of "swingamount" and "swingdivision" (0: sixteenths), read at
        every block; until given, straight time. Set once, before playing. */
    void setParameters (const std::atomic<float>& swingAmount, const std::atomic<float>& swingDivision);

    /** Before playing: forgets waiting events. */
    void reset (double newSampleRate);

    /** The most events a block may send, whatever made them: what the port a
        block goes out through holds. The rest waits for the next block, in the
        order it would have gone out. Not while a block runs. */
    void setMaxEventsPerBlock (int maxEvents) noexcept   { maxEventsPerBlock = juce::jmax (1, maxEvents); }

    /** Audio thread: adds every waiting event to `midi` at its start, in order,
        and forgets them. A note-on among them belongs to a note its maker still
        counts as sounding, or comes with its own note-off: a bypass that ends
        every note afterwards ends each of them once. */
    void sendWaitingEvents (juce::MidiBuffer& midi);

    /** Audio thread: re-times the block's MIDI in place. */
    void process (juce::MidiBuffer& midi, int numSamples, double bpm, double ppq);

    /** Where the middle of a period moves to, for the given phase, amount and period. */
    static double delayInBeats (double beatsFromBeatStart, double amount, bool sixteenths);

    int getNumPendingEvents() const noexcept  { return numWaiting; }

    /** Audio thread: the events turned away since the reset because too many waited. */
    int getNumDroppedEvents() const noexcept  { return numDropped; }

    /** Any thread: true once, after the first block that had to turn events
        away; the audio thread says nothing itself, so another thread tells the
        log. */
    bool takeDroppedEventsReport() noexcept   { return droppedEventsReport.exchange (false); }

    /** The most events that wait at once, those a block brings included. */
    static constexpr int maxPendingEvents = 1 << 14;

    /** Room for the bytes of longer messages (system exclusive passed through)
        waiting at once. */
    static constexpr int maxPendingLongBytes = 1 << 16;

    double sampleRate = 44100.0;

private:
    struct Pending
    {
        juce::int64 due;        // samples since the reset
        juce::uint32 order;     // within its block, the order it came in
        int longStart;          // where a longer message's bytes start in longBytes, else -1
        juce::uint16 size;
        juce::uint8 bytes[3];
    };

    enum class Kind { noteOn, noteOff, other };

    const juce::uint8* dataOf (const Pending& p) const noexcept;
    static Kind kindOf (const juce::uint8* data, int size) noexcept;

    /** The channel and key of a note-on or note-off, as channel x 128 + key. */
    static int keyOf (const juce::uint8* data) noexcept   { return (data[0] & 0x0f) * 128 + (data[1] & 0x7f); }

    /** Whether the message may wait, keeping the owed note-offs' room; counts
        the notes owed and turned away. */
    bool admit (Kind kind, int key, int numBytes) noexcept;

    /** The straight block that sends everything where it is: only its notes are counted. */
    void countPassingNotes (const juce::MidiBuffer& midi) noexcept;

    void storeLongBytes (Pending& p, const juce::uint8* data, int numBytes) noexcept;
    void compactLongBytes() noexcept;
    void mergeIncoming() noexcept;
    void forgetNotes() noexcept;

    Pending& waiting (int index) noexcept   { return queue[(size_t) ((first + index) & (maxPendingEvents - 1))]; }

    // What waits, in time order (equal times in the order they came): a ring of
    // `numWaiting` from `first`, sized once so the audio thread never grows it.
    std::vector<Pending> queue;
    int first = 0, numWaiting = 0;

    // A block's new events before they join the queue, and the queue's events
    // they go before when the position jumped back or the swing changed.
    std::vector<Pending> incoming, overtaken;

    // The bytes of waiting longer messages: appended, and moved down together
    // when the end is reached (twice the room, so each move frees at least
    // `maxPendingLongBytes`).
    std::vector<juce::uint8> longBytes, longScratch;
    int longEnd = 0, longLive = 0;

    const std::atomic<float>* amountValue = nullptr;
    const std::atomic<float>* divisionValue = nullptr;
    int maxEventsPerBlock = std::numeric_limits<int>::max();

    // Samples since the reset at the start of the current block, and for each
    // channel and key the latest time, in those samples, at which one of its
    // note-ons or note-offs goes out: the next one of that key goes no earlier.
    juce::int64 blockStart = 0;
    std::array<juce::int64, 16 * 128> keyDueAt {};

    // For each channel and key, the note-ons taken in whose note-offs have not
    // come yet (the queue keeps room for that many note-offs), and the note-ons
    // turned away whose note-offs are turned away too.
    std::array<int, 16 * 128> owedNoteOffs {}, droppedNoteOns {};
    int totalOwed = 0, totalDroppedNoteOns = 0;

    int numDropped = 0;
    bool dropReported = false;
    std::atomic<bool> droppedEventsReport { false };
};
