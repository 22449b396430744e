#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <atomic>

#include "ChordData.h"
#include "MusicalTime.h"
#include "NoteEvent.h"
#include "TableExchange.h"
#include "ThreadScopedFlag.h"

/** Holds the note probability tables (length, legato range, rest chance,
    polyphony, octave, velocity) and the chord list, keeps them in step with the 57
    note parameters and the state tree, and draws the notes of a step.

    The owner constructs it on the processor's parameter tree and then calls
    attachToParameters(). Draws (createNotes, pickPitch, pickVelocity) may run on
    any thread at the same time as the listener callbacks: the tables are handed
    over through a TableExchange (see there), so a draw sees either the old or the
    new table, never a mixture, and never locks or allocates. Every random number
    comes from the C library's rand(), in a fixed order, so a given srand() seed
    reproduces the same notes.
*/
class NoteCreator  : public juce::AudioProcessorValueTreeState::Listener,
                     public juce::ValueTree::Listener
{
public:
    static constexpr int numLengths = 16;
    static constexpr int numOctaves = 10;
    static constexpr int maxPolyphony = 16;
    static constexpr int maxNotesPerStep = maxPolyphony;
    static constexpr int maxStepTicks = 3840;
    static constexpr int ticksPerQuarterNote = MusicalTime::ticksPerQuarterNote;

    /** Parameter ids of the sixteen note lengths, in table order. */
    static const std::array<const char*, numLengths> lengthIds;

    /** Notes per quarter note of each length; 960 / divisor, truncated, is the step
        in ticks. The dotted values sit a little below the exact thirds so that the
        division truncates to whole tick counts.
    */
    static const std::array<double, numLengths> lengthDivisors;

    /** Parameter ids of the twelve pitch classes, C first. */
    static const std::array<const char*, ChordData::numPitchClasses> pitchClassIds;

    /** The 57 parameter ids the note creator follows, in subscription order. */
    static juce::StringArray getParameterIds();

    /** Everything a draw reads. One immutable instance is current at a time. */
    struct Tables
    {
        Tables();

        juce::Array<juce::uint8> velocityWeights;    // weight of velocity i at index i
        juce::Array<juce::uint8> octaveWeights;      // octaves 0 to 9
        juce::Array<juce::uint8> lengthWeights;      // the sixteen lengths, order of lengthIds
        juce::Array<juce::uint8> polyphonyWeights;   // index 0 = one note ... 15 = sixteen notes
        juce::uint8 legatoLow = 0, legatoHigh = 127; // 127 = the note sounds for the whole step
        int velocityTotal = 1, octaveTotal = 1, lengthTotal = 1, polyphonyTotal = 1;
        juce::uint8 restChance = 0;                  // 0 to 127
        juce::Array<ChordData> chords;               // order matters for the pitch choice
    };

    explicit NoteCreator (juce::AudioProcessorValueTreeState& valueTreeState);
    ~NoteCreator() override;

    /** Subscribes: for each of the 57 ids, registers as parameter listener and takes
        the parameter's current value at once, as it is (a legato pair out of
        order is drawn from in order, not dragged); on the message thread the
        tables and the "chord.0" mirror follow at once. Then listens to the
        state tree and reads "v.w". Call once, on the message thread, right
        after construction.
    */
    void attachToParameters();

    /** Removes every registration (also done by the destructor). Work still waiting
        for the message thread (the "chord.0" mirror write, a legato parameter to
        drag along) is dropped.
    */
    void detachFromParameters();

    //==============================================================================
    /** Parameter listener; `newValue` is unnormalised (0 to 127). Any thread.

        Hosts deliver automation on the audio thread, so off the message thread
        this only marks the parameter as changed (one atomic operation): the
        tables follow at the next refreshTables, the state write at the next
        handlePendingWork. On the message thread both happen at once, and a
        legato limit moved past the other drags it along (automation is taken
        as the host sends it; the draws use the pair in order).
    */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Rebuilds the tables from the parameters marked changed since the last
        call and publishes them. Any thread but the audio thread; the generation
        thread calls it before each loop, the owner's timer regularly.
    */
    void refreshTables();

    /** Message thread: brings the tables up to date and writes "chord.0" when
        the pitch classes moved elsewhere. */
    void handlePendingWork();

    /** Raised by a restore or preset load on the thread that applies saved
        values: there the legato limits are taken as saved, and neither drags
        the other. */
    ThreadScopedFlag restoring;

    /** State listener for "v.w", "crds" and the "chord." keys. Any thread. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    //==============================================================================
    /** A MIDI note 0 to 127 under the chord governing `tick` (ticks from the loop start). */
    juce::uint8 pickPitch (int tick) const noexcept;

    /** A velocity 1 to 127 (100 when the velocity table is empty). */
    juce::uint8 pickVelocity() const noexcept;

    /** The notes starting at `tick`; never empty, the first event decides the step.
        Allocates the returned list: use the other form on the audio thread.
    */
    juce::Array<NoteEvent> createNotes (int tick) const;

    /** As above into `result`, which is cleared first and keeps its storage: it does
        not allocate when `result` has room for maxNotesPerStep events.
    */
    void createNotes (int tick, juce::Array<NoteEvent>& result) const;

    //==============================================================================
    /** A copy of the current tables (allocates; for tests and editors). */
    Tables getTables() const;

    /** The current note-length weights, without allocating (the live generator's grid). */
    std::array<juce::uint8, numLengths> getLengthWeights() const noexcept;

private:
    void setParameterNotifyingHost (const juce::String& parameterID, float unnormalisedValue);
    float rawValue (int parameterIndex) const noexcept;
    void writeChordZero();


    // Positions in getParameterIds().
    static constexpr int firstLength = 0, legatoLowIndex = 16, legatoHighIndex = 17, restIndex = 18,
                         firstPitchClass = 19, firstPolyphony = 31, firstOctave = 47, numParameters = 57;

    static void applyChord (Tables&, const ChordData& chord);

    static juce::uint8 pickPitchFrom (const Tables&, int tick) noexcept;
    static juce::uint8 pickVelocityFrom (const Tables&) noexcept;

    juce::AudioProcessorValueTreeState* valueTreeState;
    TableExchange<Tables> tables;
    std::atomic<bool> parametersAttached { false }, stateAttached { false };

    // The 57 ids, made once so the listener compares without allocating.
    const juce::StringArray parameterIds;
    std::array<std::atomic<float>*, numParameters> rawValues {};

    // One bit per parameter of parameterIds that changed since the last refresh.
    std::atomic<juce::uint64> changedParameters { 0 };
    juce::CriticalSection refreshLock;   // never taken by the audio thread

    // Work left for the message thread: the state write of chord 0.
    std::atomic<bool> chordZeroWritePending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteCreator)
};
