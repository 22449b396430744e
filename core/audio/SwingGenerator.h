#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <array>
#include <atomic>
#include <limits>

/** Re-times every message of a block for swing: an event's place inside a swing
    period (half a beat on the sixteenth grid, a beat on the eighth grid) moves
    so that the middle of the period lands at "swingamount" of it. Events pushed
    past the end of a block wait here and go out in a later block.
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

    int getNumPendingEvents() const noexcept  { return (int) pendingEvents.size(); }

    static constexpr int maxPendingEvents = 1 << 14;

    /** Room for the bytes of longer messages (system exclusive passed through)
        waiting at once; a message that does not fit goes out at its own place. */
    static constexpr int maxPendingLongBytes = 1 << 16;

    double sampleRate = 44100.0;

private:
    struct Pending
    {
        double offset;
        juce::uint8 bytes[3];
        int size;
        int longStart;      // where a longer message's bytes start in longBytes, else -1
    };

    const juce::uint8* dataOf (const Pending& p) const noexcept;

    /** The channel and key of a note-on or note-off, as channel x 128 + key, else -1. */
    static int noteKeyOf (const Pending& e) noexcept;

    // Oldest first; sized once so the audio thread never grows it.
    std::vector<Pending> pendingEvents;
    std::vector<juce::uint8> longBytes;     // in the order of pendingEvents
    juce::MidiBuffer output;
    const std::atomic<float>* amountValue = nullptr;
    const std::atomic<float>* divisionValue = nullptr;
    int maxEventsPerBlock = std::numeric_limits<int>::max();

    // Samples since the reset at the start of the current block, and for each
    // channel and key the latest time, in those samples, at which one of its
    // note-ons or note-offs goes out: the next one of that key goes no earlier.
    double blockStart = 0.0;
    std::array<double, 16 * 128> keyDueAt {};
};
