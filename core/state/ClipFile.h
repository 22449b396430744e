#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "ParameterSet.h"
#include "TimeSignature.h"

/** The Standard MIDI Files that clips travel in: written when a clip or the
    loop is dragged out of the window, read when a file is dropped on it.

    A written file is format 1 with one track at 960 ticks per quarter note and
    nothing added but the end of the track (no tempo, time signature or name).

    A dropped file comes from anywhere, so reading it is bounded: the file's
    size and the number of events are capped, a division finer than the
    engine's 960 is fine but one coarser than 24 ticks per quarter note (or
    SMPTE timing) is refused, and what lies beyond the longest loop is cut:
    128 beats of the smallest denominator the state holds, 512 quarter notes
    (a loop of 2/2 may reach 256, so a loop dragged out comes back whole). Damaged events (data bytes with the top bit set) and
    system messages are left out. Every refusal, cut and damaged event comes
    with a sentence for the user.
*/
class ClipFile
{
public:
    static constexpr int ticksPerQuarterNote = 960;
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;
    static constexpr int maxEvents = 300000;
    static constexpr int minDivision = 24;
    static constexpr int maxLoopQuarterNotes = ParameterSet::maxLoopLength * 4 / TimeSignature::smallestAccepted;
    static constexpr double maxLoopTicks = (double) maxLoopQuarterNotes * ticksPerQuarterNote;

    /** What a read gives: the track at 960 ticks per quarter note, or why
        there is none. `notice` tells of a cut when the file was read. */
    struct ReadResult
    {
        bool ok = false;
        juce::MidiMessageSequence sequence;
        juce::String error;
        juce::String notice;
    };

    /** Reads `file`: its first track, or the first track that holds notes when
        the first holds none (a format 1 file's tempo track). */
    static ReadResult read (const juce::File& file);

    /** The same for a file's bytes; `name` only names it in the messages. */
    static ReadResult read (const void* data, size_t numBytes, const juce::String& name);

    /** Writes `sequence` as a clip file. False when the stream fails. */
    static bool write (const juce::MidiMessageSequence& sequence, juce::OutputStream& out);

    /** The bytes of the clip file of `sequence`. */
    static juce::MemoryBlock toBytes (const juce::MidiMessageSequence& sequence);
};
