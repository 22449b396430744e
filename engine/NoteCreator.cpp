/*
 * Draws the notes of a step from the current tables: createNotes reads a consistent snapshot
 * through a TableExchange reader, and createNotesFrom draws the polyphony, then the first note's
 * pitch, velocity, length, legato and rest, then further distinct pitches. Each draw uses a
 * table's running sums when they are ready, otherwise weightedPick over the raw weights. Tables
 * are filled by the constructor or by applyParameters, and prepareDraws must run after their last
 * change so the sums match the weights and the chord list.
 */
#include "NoteCreator.h"
#include "WeightedPick.h"

#include <cstdlib>
#include <cstring>

namespace
{
    const ChordData defaultChord;   // only C; used when the chord list is empty
    // Built once, so a table with no chords still draws through ready running sums.
    const RunningSums defaultChordSums (defaultChord.weights.data(), ChordData::numPitchClasses, defaultChord.total);
    // Passed when chordSums has no entry at the governing chord's index, for example when chords
    // changed without prepareDraws; draw then reads the raw weights.
    const RunningSums notReady;

    /** One draw from a table, through its running sums where they are ready. */
    int draw (const RunningSums& sums, const juce::uint8* weights, int numWeights, int total, int fallback,
              RandomSource& random) noexcept
    {
        return sums.isReady() ? sums.pick (fallback, random)
                              : weightedPick (weights, numWeights, total, fallback, random);
    }

    int draw (const RunningSums& sums, const juce::Array<juce::uint8>& weights, int total, int fallback,
              RandomSource& random) noexcept
    {
        return draw (sums, weights.begin(), weights.size(), total, fallback, random);
    }
}

// Worked: index 0 gives 960 / 8 = 120 ticks, index 9 gives 960, and index 15 gives 3840, the
// longest step and equal to maxStepTicks.
const std::array<double, NoteCreator::numLengths> NoteCreator::lengthDivisors
{
    8.0, 5.3333333333333, 6.0, 4.0, 2.6666666666666, 3.0, 2.0, 1.3333333333333,
    1.5, 1.0, 0.6666666666666, 0.75, 0.5, 0.3333333333333, 0.375, 0.25
};

//==============================================================================
NoteCreator::Tables::Tables()
{
    // Velocity v starts with weight v, so louder notes are likelier and velocity 0 has weight 0.
    for (int v = 0; v < WeightTable::maxSize; ++v)
        velocityWeights.add ((juce::uint8) v);

    // Only octave 5 is weighted, so fresh tables put pitches at base 60.
    octaveWeights.insertMultiple (0, 0, numOctaves);
    octaveWeights.set (5, 127);

    // All lengths start at zero; the length draw in createNotesFrom passes 1 as its fallback.
    lengthWeights.insertMultiple (0, 0, numLengths);

    polyphonyWeights.insertMultiple (0, 0, maxPolyphony);
    // Only index 0 (one note per step) is weighted.
    polyphonyWeights.set (0, 127);

    velocityTotal = WeightTable::totalOf (velocityWeights);
    octaveTotal = WeightTable::totalOf (octaveWeights);
    lengthTotal = WeightTable::totalOf (lengthWeights);
    polyphonyTotal = WeightTable::totalOf (polyphonyWeights);

    // Chord 0 starts at tick 0; applyParameters keeps it as the chord mirroring the pitch-class
    // parameters.
    ChordData first;
    first.startTick = 0;
    first.id = 0;
    chords.add (first);

    prepareDraws();
}

// Rebuilds every sum from the present weights and totals; chordSums is rebuilt in list order, so
// entry i belongs to chords[i].
void NoteCreator::Tables::prepareDraws()
{
    velocitySums = RunningSums (velocityWeights, velocityTotal);
    octaveSums = RunningSums (octaveWeights, octaveTotal);
    lengthSums = RunningSums (lengthWeights, lengthTotal);
    polyphonySums = RunningSums (polyphonyWeights, polyphonyTotal);

    chordSums.clear();
    for (const auto& chord : chords)
        chordSums.emplace_back (chord.weights.data(), ChordData::numPitchClasses, chord.total);
}

void NoteCreator::Tables::applyChord (const ChordData& chord)
{
    for (auto& existing : chords)
    {
        // The replaced chord keeps its place in the list, which the tie rule in pickPitchFrom
        // depends on.
        if (existing.id == chord.id)
        {
            existing.weights = chord.weights;
            existing.total = chord.total;
            existing.startTick = chord.startTick;
            existing.id = chord.id;
            return;
        }
    }

    // A new id goes to the end; its sums exist only after the next prepareDraws.
    chords.add (chord);
}

//==============================================================================
juce::uint8 NoteCreator::pickPitchFrom (const Tables& t, int tick, RandomSource& random) noexcept
{
    // The chord with the latest start at or before the tick governs; ties go to the
    // earlier entry, and the first entry governs when no later-starting one qualifies.
    const ChordData* chord = nullptr;
    int chordIndex = 0;

    if (! t.chords.isEmpty())
    {
        // best starts at 0, so an entry starting at tick 0 never displaces index 0. Worked: starts
        // 0, 960, 960 and tick 1000 give index 1, since the second 960 is not strictly greater;
        // tick 500 gives index 0.
        int best = 0, index = 0;

        for (int i = 0; i < t.chords.size(); ++i)
        {
            const auto start = t.chords.getReference (i).startTick;

            if (start <= tick && start > best)
            {
                best = start;
                index = i;
            }
        }

        chord = &t.chords.getReference (index);
        chordIndex = index;
    }

    // With an octave total below 2 the octave draw is skipped and the base stays 48.
    int base = 48;

    if (t.octaveTotal >= 2)
        base = 12 * draw (t.octaveSums, t.octaveWeights, t.octaveTotal, WeightTable::defaultFallback, random);

    int pitchClass = 0;

    if (chord == nullptr)
        pitchClass = draw (defaultChordSums, defaultChord.weights.data(), ChordData::numPitchClasses,
                           defaultChord.total, WeightTable::defaultFallback, random);
    else if (chord->total >= 2)
        pitchClass = draw (chordIndex < (int) t.chordSums.size() ? t.chordSums[(size_t) chordIndex] : notReady,
                           chord->weights.data(), ChordData::numPitchClasses, chord->total, WeightTable::defaultFallback, random);

    // Caps any base plus pitch class above 127.
    return (juce::uint8) juce::jmin (127, base + pitchClass);
}

juce::uint8 NoteCreator::pickVelocityFrom (const Tables& t, RandomSource& random) noexcept
{
    // One random number always, also for an empty table (which gives 100).
    const auto velocity = draw (t.velocitySums, t.velocityWeights, t.velocityTotal, WeightTable::defaultFallback, random);
    // A drawn velocity of 0 comes out as 1.
    return (juce::uint8) juce::jlimit (1, 127, velocity);
}

juce::uint8 NoteCreator::pickPitch (int tick, RandomSource& random) const noexcept
{
    const TableExchange<Tables>::Reader t (tables);
    return pickPitchFrom (*t, tick, random);
}

juce::uint8 NoteCreator::pickVelocity (RandomSource& random) const noexcept
{
    const TableExchange<Tables>::Reader t (tables);
    return pickVelocityFrom (*t, random);
}

juce::Array<NoteEvent> NoteCreator::createNotes (int tick, RandomSource& random) const
{
    juce::Array<NoteEvent> result;
    // Room for the largest step, so the inner call never has to grow the list.
    result.ensureStorageAllocated (maxNotesPerStep);
    createNotes (tick, result, random);
    return result;
}

void NoteCreator::createNotes (int tick, juce::Array<NoteEvent>& result, RandomSource& random) const
{
    bool stepTooLong = false;

    {
        // The reader lives only for the draw, so the snapshot is released before any logging.
        const TableExchange<Tables>::Reader t (tables);
        stepTooLong = createNotesFrom (*t, tick, result, random);
    }

    // Cannot happen with the length table above; kept as the guard it always was.
    if (stepTooLong)
        for (int i = 0; i < result.size(); ++i)
            juce::Logger::writeToLog ("ERROR: Creating a note with length longer than the maximum tick size of "
                                      + juce::String (maxStepTicks));
}

bool NoteCreator::createNotesFrom (const Tables& table, int tick, juce::Array<NoteEvent>& result, RandomSource& random)
{
    // clearQuick keeps the storage, which is what lets the audio-thread form avoid allocating.
    result.clearQuick();

    {
        const auto* t = &table;

        int count = 1;

        if (t->polyphonyTotal >= 2)
            count = draw (t->polyphonySums, t->polyphonyWeights, t->polyphonyTotal, WeightTable::defaultFallback, random) + 1;

        // A fallback draw could only ask for 101 notes; a step never holds more
        // than the sixteen the polyphony table offers.
        count = juce::jmin (count, maxNotesPerStep);

        NoteEvent first;
        first.note = pickPitchFrom (*t, tick, random);
        first.velocity = pickVelocityFrom (*t, random);

        // jlimit keeps any drawn value a valid index into lengthDivisors.
        const auto lengthIndex = juce::jlimit (0, numLengths - 1, draw (t->lengthSums, t->lengthWeights, t->lengthTotal, 1, random));
        const auto divisor = lengthDivisors[(size_t) lengthIndex];

        int legato = t->legatoLow;

        if (t->legatoHigh != t->legatoLow)
            legato = t->legatoLow + (random.next() % ((int) t->legatoHigh - (int) t->legatoLow));

        // Truncates toward zero.
        first.step = (int) ((double) ticksPerQuarterNote / divisor);
        // Worked: step 960 at legato 64 gives 64 / 127 * 960 = 483.78, so 483; legato 127 gives
        // the whole 960.
        first.length = (int) ((double) legato / 127.0 * (double) first.step);

        // Legato 0, or a very short step, would give length 0.
        if (first.length <= 0)
            first.length = 1;

        // next() % 127 lies in 0 to 126, so a rest chance of 0 never rests and 127 always does;
        // the number is drawn on every step.
        first.rest = (juce::uint8) (random.next() % 127) < t->restChance;
        result.add (first);

        // Marks the pitches already in the step, so its notes are distinct.
        std::array<bool, 128> used {};
        used[(size_t) first.note] = true;

        // A rest step holds only its first event.
        if (! first.rest)
        {
            for (int n = 1; n < count; ++n)
            {
                auto pitch = pickPitchFrom (*t, tick, random);

                for (int redraw = 0; used[pitch] && redraw < 20; ++redraw)
                    pitch = pickPitchFrom (*t, tick, random);

                // Drawn even when the pitch is then dropped.
                const auto velocity = pickVelocityFrom (*t, random);

                // A pitch still taken after 20 redraws is dropped, so a step can hold fewer notes
                // than drawn.
                if (used[pitch])
                    continue;

                // Every extra note shares the first note's step and length.
                result.add ({ pitch, velocity, first.step, first.length, false });
                used[pitch] = true;
            }
        }

        return first.step > maxStepTicks;
    }
}

//==============================================================================
NoteCreator::Tables NoteCreator::getTables() const
{
    // The copy allocates.
    return tables.copy();
}

std::array<juce::uint8, NoteCreator::numLengths> NoteCreator::getLengthWeights() const noexcept
{
    std::array<juce::uint8, numLengths> weights {};
    const TableExchange<Tables>::Reader t (tables);

    // Entries beyond the stored weights stay 0.
    for (int i = 0; i < juce::jmin (numLengths, t->lengthWeights.size()); ++i)
        weights[(size_t) i] = t->lengthWeights.getUnchecked (i);

    return weights;
}

//==============================================================================
bool NoteCreator::applyParameters (Tables& t, const ParameterValues& values, juce::uint64 changed)
{
    // Bit i of changed marks place i.
    const auto isChanged = [changed] (int place) { return (changed & ((juce::uint64) 1 << place)) != 0; };
    const auto valueAt = [&values] (int place)
    {
        const auto* value = values[(size_t) place];
        // A parameter with no value reads as 0.
        return value != nullptr ? value->load() : 0.0f;
    };

    bool lengths = false, polyphony = false, octaves = false, pitchClasses = false;

    for (int i = 0; i < numLengths; ++i)
        if (isChanged (firstLengthParameter + i))
        {
            WeightTable::setEntry (t.lengthWeights, i, WeightTable::toWeight (valueAt (firstLengthParameter + i)));
            lengths = true;
        }

    for (int i = 0; i < maxPolyphony; ++i)
        if (isChanged (firstPolyphonyParameter + i))
        {
            WeightTable::setEntry (t.polyphonyWeights, i, WeightTable::toWeight (valueAt (firstPolyphonyParameter + i)));
            polyphony = true;
        }

    for (int i = 0; i < numOctaves; ++i)
        if (isChanged (firstOctaveParameter + i))
        {
            WeightTable::setEntry (t.octaveWeights, i, WeightTable::toWeight (valueAt (firstOctaveParameter + i)));
            octaves = true;
        }

    // Only the tables with a changed entry get their total recomputed.
    if (lengths)   t.lengthTotal = WeightTable::totalOf (t.lengthWeights);
    if (polyphony) t.polyphonyTotal = WeightTable::totalOf (t.polyphonyWeights);
    if (octaves)   t.octaveTotal = WeightTable::totalOf (t.octaveWeights);

    if (isChanged (restParameter))
        t.restChance = WeightTable::toWeight (valueAt (restParameter));

    // The draw needs low <= high; a limit dragged along later, or a saved pair
    // taken as saved, is drawn from in order.
    if (isChanged (legatoLowParameter) || isChanged (legatoHighParameter))
    {
        const auto low = WeightTable::toWeight (valueAt (legatoLowParameter));
        const auto high = WeightTable::toWeight (valueAt (legatoHighParameter));
        // Worked: low 100 and high 40 become low 40 and high 100.
        t.legatoLow = juce::jmin (low, high);
        t.legatoHigh = juce::jmax (low, high);
    }

    // Chord 0 mirrors the twelve pitch-class parameters: the first chord of the
    // list, with the moved weights changed, becomes chord 0.
    for (int i = 0; i < ChordData::numPitchClasses; ++i)
        pitchClasses = pitchClasses || isChanged (firstPitchClassParameter + i);

    if (pitchClasses)
    {
        // A copy, changed below, then handed to applyChord.
        auto chord = t.chords.isEmpty() ? defaultChord : t.chords.getReference (0);

        for (int i = 0; i < ChordData::numPitchClasses; ++i)
            if (isChanged (firstPitchClassParameter + i))
                chord.weights[(size_t) i] = WeightTable::toWeight (valueAt (firstPitchClassParameter + i));

        chord.updateTotal();
        // With id 0, applyChord replaces the chord holding id 0 wherever it sits, or appends one
        // when none does.
        chord.id = 0;
        t.applyChord (chord);
    }

    // The tables still need prepareDraws before any draw.
    return pitchClasses;
}

bool NoteCreator::takeParameters (Tables& t, juce::uint64 changed) const
{
    // Counted before the values are read: a move counted here has its value in
    // place already (a parameter holds its new value before it tells anyone),
    // and one that comes meanwhile is taken again by the audio thread's copy.
    for (int place = 0; place < numParameters; ++place)
        if ((changed & ((juce::uint64) 1 << place)) != 0)
            t.movesTaken[(size_t) place] = moveCounts[(size_t) place].load();

    // Reads through the pointers given to setParameterValues.
    return applyParameters (t, parameterValues, changed);
}
