#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>
#include <vector>

#include "ChordData.h"
#include "MusicalTime.h"
#include "NoteEvent.h"
#include "RandomSource.h"
#include "RunningSums.h"
#include "TableExchange.h"

/** Holds the note probability tables (length, legato range, rest chance,
    polyphony, octave, velocity) and the chord list, and draws the notes of a step.

    The tables come in as values: whoever follows the parameters and the state
    (NoteCreatorParameters in the processor) builds them and hands them over with
    setTables or changeTables, never on the audio thread. Draws (createNotes,
    pickPitch, pickVelocity) may run on any thread at the same time: the tables
    are handed over through a TableExchange (see there), so a draw sees either the
    old or the new table, never a mixture, and never locks or allocates. Every
    random number comes from the RandomSource the caller gives (its own thread's),
    in a fixed order, so a given seed reproduces the same notes.
*/
class NoteCreator
{
public:
    static constexpr int numLengths = 16;
    static constexpr int numOctaves = 10;
    static constexpr int maxPolyphony = 16;
    static constexpr int maxNotesPerStep = maxPolyphony;
    static constexpr int maxStepTicks = 3840;
    static constexpr int ticksPerQuarterNote = MusicalTime::ticksPerQuarterNote;

    /** Notes per quarter note of each length; 960 / divisor, truncated, is the step
        in ticks. The dotted values sit a little below the exact thirds so that the
        division truncates to whole tick counts.
    */
    static const std::array<double, numLengths> lengthDivisors;

    /** The places of the 57 note parameters, in the order their owner follows
        them: the sixteen lengths, the legato pair, the rest chance, the twelve
        pitch classes (chord 0), the sixteen polyphony weights, the ten octaves. */
    static constexpr int firstLengthParameter = 0, legatoLowParameter = 16, legatoHighParameter = 17,
                         restParameter = 18, firstPitchClassParameter = 19, firstPolyphonyParameter = 31,
                         firstOctaveParameter = 47, numParameters = 57;

    /** Everything a draw reads. One immutable instance is current at a time. */
    struct Tables
    {
        Tables();

        juce::Array<juce::uint8> velocityWeights;    // weight of velocity i at index i
        juce::Array<juce::uint8> octaveWeights;      // octaves 0 to 9
        juce::Array<juce::uint8> lengthWeights;      // the sixteen lengths, shortest first
        juce::Array<juce::uint8> polyphonyWeights;   // index 0 = one note ... 15 = sixteen notes
        juce::uint8 legatoLow = 0, legatoHigh = 127; // 127 = the note sounds for the whole step; low <= high
        int velocityTotal = 1, octaveTotal = 1, lengthTotal = 1, polyphonyTotal = 1;
        juce::uint8 restChance = 0;                  // 0 to 127
        juce::Array<ChordData> chords;               // order matters for the pitch choice

        /** How many moves of each note parameter (by place) these tables
            hold: the audio thread's copy takes only the moves made since. */
        std::array<juce::uint32, numParameters> movesTaken {};

        /** Puts `chord` in place of the chord with its id, or adds it at the end. */
        void applyChord (const ChordData& chord);

        /** Makes the weight tables above ready for draws. The note creator does it
            whenever it takes tables, after the last change to them. */
        void prepareDraws();

        // The weight tables ready for draws (RunningSums), one per chord in order.
        RunningSums velocitySums, octaveSums, lengthSums, polyphonySums;
        std::vector<RunningSums> chordSums;
    };

    NoteCreator() = default;

    /** Replaces the tables. Any thread but the audio thread (it allocates).
        The parameter moves the tables before held stay counted as taken: the
        new ones are what the draws use, moves made later come on top. */
    void setTables (const Tables& newTables)
    {
        tables.modify ([&newTables] (Tables& t)
        {
            const auto taken = t.movesTaken;
            t = newTables;
            t.movesTaken = taken;
            t.prepareDraws();
        });
        ++tablesVersion;
    }

    /** Lets `change` edit a copy of the current tables and makes the copy
        current. Any thread but the audio thread; writers take turns.
    */
    template <typename Change>
    void changeTables (Change&& change)
    {
        tables.modify ([&change] (Tables& t) { change (t); t.prepareDraws(); });
        ++tablesVersion;
    }

    //==============================================================================
    /** Where each note parameter's present value (0 to 127) lives; null for one
        that is not followed. */
    using ParameterValues = std::array<const std::atomic<float>*, numParameters>;

    /** Sets the entries of `t` whose parameters `changed` marks (bit i for place
        i) from `values`, without preparing the draws. The legato pair is used
        in order; changed pitch classes change the first chord of the list (the
        default chord when there is none), which becomes chord 0. True when a
        pitch class was among them. Allocates nothing when the tables have room
        for their entries and one chord more.
    */
    static bool applyParameters (Tables& t, const ParameterValues& values, juce::uint64 changed);

    /** applyParameters from the values setParameterValues gave, and `t`
        records that it holds every move of those parameters made so far. For
        the tables handed over with changeTables; any thread but the audio
        thread. */
    bool takeParameters (Tables& t, juce::uint64 changed) const;

    /** Where the parameters' values live, for the audio thread's copy of the
        tables (LiveTables). Once, before the first block. */
    void setParameterValues (const ParameterValues& values) noexcept
    {
        parameterValues = values;
        followedParameters = 0;

        for (int place = 0; place < numParameters; ++place)
            if (values[(size_t) place] != nullptr)
                followedParameters |= (juce::uint64) 1 << place;
    }

    /** The parameter at `place` moved: the audio thread's copy takes it before
        its next draw. Any thread, the audio thread included: two atomic
        operations. Call it before the move is queued for takeParameters, so
        that tables taking the move count it. */
    void markParameterChanged (int place) noexcept
    {
        moveCounts[(size_t) place].fetch_add (1);
        liveChanged.fetch_or ((juce::uint64) 1 << place);
    }

    /** The notes of a step drawn from `t`, as createNotes draws them; true when
        a step came out longer than maxStepTicks. Allocates nothing when
        `result` has room for maxNotesPerStep events. */
    static bool createNotesFrom (const Tables& t, int tick, juce::Array<NoteEvent>& result, RandomSource& random);

    /** pickPitch from `t`. */
    static juce::uint8 pickPitchFrom (const Tables&, int tick, RandomSource&) noexcept;

    //==============================================================================
    /** A MIDI note 0 to 127 under the chord governing `tick` (ticks from the loop start). */
    juce::uint8 pickPitch (int tick, RandomSource& random) const noexcept;

    /** A velocity 1 to 127 (100 when the velocity table is empty). */
    juce::uint8 pickVelocity (RandomSource& random) const noexcept;

    /** The notes starting at `tick`; never empty, the first event decides the step.
        Allocates the returned list: use the other form on the audio thread.
    */
    juce::Array<NoteEvent> createNotes (int tick, RandomSource& random) const;

    /** As above into `result`, which is cleared first and keeps its storage: it does
        not allocate when `result` has room for maxNotesPerStep events.
    */
    void createNotes (int tick, juce::Array<NoteEvent>& result, RandomSource& random) const;

    //==============================================================================
    /** A copy of the current tables (allocates; for tests and editors). */
    Tables getTables() const;

    /** The current note-length weights, without allocating (the live generator's grid). */
    std::array<juce::uint8, numLengths> getLengthWeights() const noexcept;

private:
    friend class LiveTables;

    static juce::uint8 pickVelocityFrom (const Tables&, RandomSource&) noexcept;

    TableExchange<Tables> tables;

    // Counts the tables made current, so a copy knows when it is behind.
    std::atomic<juce::uint32> tablesVersion { 0 };

    ParameterValues parameterValues {};
    juce::uint64 followedParameters = 0;   // a bit for each place parameterValues has a value for
    // The parameters moved since the audio thread's copy last took them.
    mutable std::atomic<juce::uint64> liveChanged { 0 };
    // The moves of each parameter so far, against Tables::movesTaken.
    std::array<std::atomic<juce::uint32>, numParameters> moveCounts {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteCreator)
};
