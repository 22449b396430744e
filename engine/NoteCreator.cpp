#include "NoteCreator.h"
#include "WeightedPick.h"

#include <cstdlib>
#include <cstring>

namespace
{
    const ChordData defaultChord;   // only C; used when the chord list is empty

    const juce::Identifier velocityKey ("v.w");
    const juce::Identifier chordZeroKey ("chord.0");
    const juce::Identifier chordListKey ("crds");

    template <size_t size>
    int indexOf (const std::array<const char*, size>& ids, const juce::String& id) noexcept
    {
        for (size_t i = 0; i < size; ++i)
            if (id == ids[i])
                return (int) i;

        return -1;
    }

    /** Splits at every separator; an empty text gives no entries. */
    juce::StringArray splitAt (const juce::String& text, juce::juce_wchar separator)
    {
        juce::StringArray entries;

        if (text.isEmpty())
            return entries;

        for (int start = 0;;)
        {
            const auto end = text.indexOfChar (start, separator);

            if (end < 0)
            {
                entries.add (text.substring (start));
                return entries;
            }

            entries.add (text.substring (start, end));
            start = end + 1;
        }
    }

    bool isMessageThreadOrNone()
    {
        // Without any message manager there is no message thread to defer to.
        // existsAndIsCurrentThread() takes a mutex in this framework version;
        // this runs on the audio thread too, so ask the form that does not.
        return juce::MessageManager::getInstanceWithoutCreating() == nullptr
            || juce::MessageManager::existsAndIsLockedByCurrentThread();
    }
}

const std::array<const char*, NoteCreator::numLengths> NoteCreator::lengthIds
{
    "l.dsq", "l.dsqd", "l.sq3", "l.sq", "l.sqd", "l.q3", "l.q", "l.qd",
    "l.c3", "l.c", "l.cd", "l.m3", "l.m", "l.md", "l.b3", "l.b"
};

const std::array<double, NoteCreator::numLengths> NoteCreator::lengthDivisors
{
    8.0, 5.3333333333333, 6.0, 4.0, 2.6666666666666, 3.0, 2.0, 1.3333333333333,
    1.5, 1.0, 0.6666666666666, 0.75, 0.5, 0.3333333333333, 0.375, 0.25
};

const std::array<const char*, ChordData::numPitchClasses> NoteCreator::pitchClassIds
{
    "n.c", "n.cs", "n.d", "n.ds", "n.e", "n.f", "n.fs", "n.g", "n.gs", "n.a", "n.as", "n.b"
};

juce::StringArray NoteCreator::getParameterIds()
{
    juce::StringArray ids;

    for (auto* id : lengthIds)
        ids.add (id);

    ids.add ("l.leg.low");
    ids.add ("l.leg.high");
    ids.add ("l.rest");

    for (auto* id : pitchClassIds)
        ids.add (id);

    for (int i = 1; i <= maxPolyphony; ++i)
        ids.add ("p." + juce::String (i));

    for (int i = 0; i < numOctaves; ++i)
        ids.add ("o." + juce::String (i));

    return ids;
}

//==============================================================================
NoteCreator::Tables::Tables()
{
    for (int v = 0; v < WeightTable::maxSize; ++v)
        velocityWeights.add ((juce::uint8) v);

    octaveWeights.insertMultiple (0, 0, numOctaves);
    octaveWeights.set (5, 127);

    lengthWeights.insertMultiple (0, 0, numLengths);

    polyphonyWeights.insertMultiple (0, 0, maxPolyphony);
    polyphonyWeights.set (0, 127);

    velocityTotal = WeightTable::totalOf (velocityWeights);
    octaveTotal = WeightTable::totalOf (octaveWeights);
    lengthTotal = WeightTable::totalOf (lengthWeights);
    polyphonyTotal = WeightTable::totalOf (polyphonyWeights);

    ChordData first;
    first.startTick = 0;
    first.id = 0;
    chords.add (first);
}

//==============================================================================
NoteCreator::NoteCreator (juce::AudioProcessorValueTreeState& treeToUse)
    : valueTreeState (&treeToUse),
      parameterIds (getParameterIds())
{
    jassert (parameterIds.size() == numParameters);
}

NoteCreator::~NoteCreator()
{
    detachFromParameters();
}

void NoteCreator::attachToParameters()
{
    if (parametersAttached.exchange (true))
        return;

    // Every value is taken as it is, and the tables are built once from all of
    // them rather than once per parameter (a new instance attaches 57).
    juce::uint64 taken = 0;

    for (int i = 0; i < numParameters; ++i)
    {
        const auto& id = parameterIds[i];
        rawValues[(size_t) i] = valueTreeState->getRawParameterValue (id);
        valueTreeState->addParameterListener (id, this);

        if (rawValues[(size_t) i] != nullptr)
            taken |= (juce::uint64) 1 << i;
    }

    changedParameters.fetch_or (taken);

    if (isMessageThreadOrNone())
        handlePendingWork();

    valueTreeState->state.addListener (this);
    stateAttached = true;
    valueTreePropertyChanged (valueTreeState->state, velocityKey);
}

void NoteCreator::detachFromParameters()
{
    chordZeroWritePending = false;

    if (stateAttached.exchange (false))
        valueTreeState->state.removeListener (this);

    if (parametersAttached.exchange (false))
        for (const auto& id : parameterIds)
            valueTreeState->removeParameterListener (id, this);
}

//==============================================================================
float NoteCreator::rawValue (int parameterIndex) const noexcept
{
    auto* value = rawValues[(size_t) parameterIndex];
    return value != nullptr ? value->load() : 0.0f;
}

void NoteCreator::parameterChanged (const juce::String& parameterID, float)
{
    const auto index = parameterIds.indexOf (parameterID);

    if (index < 0)
        return;

    changedParameters.fetch_or ((juce::uint64) 1 << index);

    if (! isMessageThreadOrNone())
        return;

    refreshTables();
    handlePendingWork();

    // Moving one legato limit past the other in the window drags the other
    // along. Automation is taken as the host sends it: the host owns both
    // limits there, and moving a parameter it automates from here would make
    // its audio thread wait for this thread (the framework locks a parameter
    // while it tells the listeners). A restore takes the pair as saved.
    if ((index == legatoLowIndex || index == legatoHighIndex) && ! restoring.isRaisedOnThisThread())
    {
        const auto low = rawValue (legatoLowIndex);
        const auto high = rawValue (legatoHighIndex);

        if (low > high)
        {
            if (index == legatoHighIndex)
                setParameterNotifyingHost ("l.leg.low", high);
            else
                setParameterNotifyingHost ("l.leg.high", low);
        }
    }
}

void NoteCreator::refreshTables()
{
    const juce::ScopedLock sl (refreshLock);
    const auto changed = changedParameters.exchange (0);

    if (changed == 0)
        return;

    const auto isChanged = [changed] (int index) { return (changed & ((juce::uint64) 1 << index)) != 0; };
    bool pitchClassesChanged = false;

    tables.modify ([&] (Tables& t)
    {
        bool lengths = false, polyphony = false, octaves = false;

        for (int i = 0; i < numLengths; ++i)
            if (isChanged (firstLength + i))
            {
                WeightTable::setEntry (t.lengthWeights, i, WeightTable::toWeight (rawValue (firstLength + i)));
                lengths = true;
            }

        for (int i = 0; i < maxPolyphony; ++i)
            if (isChanged (firstPolyphony + i))
            {
                WeightTable::setEntry (t.polyphonyWeights, i, WeightTable::toWeight (rawValue (firstPolyphony + i)));
                polyphony = true;
            }

        for (int i = 0; i < numOctaves; ++i)
            if (isChanged (firstOctave + i))
            {
                WeightTable::setEntry (t.octaveWeights, i, WeightTable::toWeight (rawValue (firstOctave + i)));
                octaves = true;
            }

        if (lengths)   t.lengthTotal = WeightTable::totalOf (t.lengthWeights);
        if (polyphony) t.polyphonyTotal = WeightTable::totalOf (t.polyphonyWeights);
        if (octaves)   t.octaveTotal = WeightTable::totalOf (t.octaveWeights);

        if (isChanged (restIndex))
            t.restChance = WeightTable::toWeight (rawValue (restIndex));

        // The draw needs low <= high; a limit dragged along later, or a saved
        // pair taken as saved, is drawn from in order.
        if (isChanged (legatoLowIndex) || isChanged (legatoHighIndex))
        {
            const auto low = WeightTable::toWeight (rawValue (legatoLowIndex));
            const auto high = WeightTable::toWeight (rawValue (legatoHighIndex));
            t.legatoLow = juce::jmin (low, high);
            t.legatoHigh = juce::jmax (low, high);
        }

        // Chord 0 mirrors the twelve "n." parameters: the first chord of the
        // list, with the moved weights changed, becomes chord 0.
        for (int i = 0; i < ChordData::numPitchClasses; ++i)
            pitchClassesChanged = pitchClassesChanged || isChanged (firstPitchClass + i);

        if (pitchClassesChanged)
        {
            auto chord = t.chords.isEmpty() ? defaultChord : t.chords.getReference (0);

            for (int i = 0; i < ChordData::numPitchClasses; ++i)
                if (isChanged (firstPitchClass + i))
                    chord.weights[(size_t) i] = WeightTable::toWeight (rawValue (firstPitchClass + i));

            chord.updateTotal();
            chord.id = 0;
            applyChord (t, chord);
        }
    });

    if (pitchClassesChanged)
        chordZeroWritePending = true;
}

void NoteCreator::handlePendingWork()
{
    jassert (isMessageThreadOrNone());

    // The tables may still wait for changes made off this thread.
    refreshTables();

    if (chordZeroWritePending.exchange (false))
        writeChordZero();
}

void NoteCreator::setParameterNotifyingHost (const juce::String& parameterID, float unnormalisedValue)
{
    if (auto* parameter = valueTreeState->getParameter (parameterID))
        parameter->setValueNotifyingHost (unnormalisedValue / 127.0f);
}

void NoteCreator::writeChordZero()
{
    // Writes the chord 0 that the draws already use; when chord 0 was removed in
    // the meantime, there is nothing left to mirror. The write comes back through
    // our own state listener with the same weights.
    juce::String text;

    {
        const TableExchange<Tables>::Reader t (tables);

        for (const auto& chord : t->chords)
            if (chord.id == 0)
                text = chord.toString();
    }

    if (text.isNotEmpty())
        valueTreeState->state.setProperty (chordZeroKey, text, nullptr);
}

void NoteCreator::applyChord (Tables& t, const ChordData& chord)
{
    for (auto& existing : t.chords)
    {
        if (existing.id == chord.id)
        {
            existing.weights = chord.weights;
            existing.total = chord.total;
            existing.startTick = chord.startTick;
            existing.id = chord.id;
            return;
        }
    }

    t.chords.add (chord);
}

//==============================================================================
void NoteCreator::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The tree that changed: the state tree, or a restored tree on its way in.
    const auto& state = tree;

    if (property == velocityKey)
    {
        const auto weights = WeightTable::parseJsonWeights (state.getProperty (velocityKey).toString());

        tables.modify ([&weights] (Tables& t)
        {
            t.velocityWeights = weights;
            t.velocityTotal = WeightTable::totalOf (weights);
        });
    }

    const auto name = property.toString();

    if (name.startsWith ("crds"))
    {
        const auto listed = splitAt (state.getProperty (chordListKey).toString(), ',');

        tables.modify ([&listed] (Tables& t)
        {
            for (int i = t.chords.size(); --i >= 0;)
                if (! listed.contains (juce::String (t.chords.getReference (i).id)))
                    t.chords.remove (i);
        });
    }

    if (name.startsWith ("chord"))
    {
        const auto dot = name.indexOfChar ('.');
        const auto id = dot >= 0 ? WeightTable::readInteger (name.substring (dot + 1)) : 0;

        if (! state.hasProperty (property))
        {
            tables.modify ([id] (Tables& t)
            {
                for (int i = 0; i < t.chords.size(); ++i)
                {
                    if (t.chords.getReference (i).id == id)
                    {
                        t.chords.remove (i);
                        return;
                    }
                }
            });
        }
        else
        {
            auto chord = ChordData::fromString (state.getProperty (property).toString());
            chord.id = id;
            tables.modify ([&chord] (Tables& t) { applyChord (t, chord); });
        }
    }
}

//==============================================================================
juce::uint8 NoteCreator::pickPitchFrom (const Tables& t, int tick) noexcept
{
    // The chord with the latest start at or before the tick governs; ties go to the
    // earlier entry, and the first entry governs when no later-starting one qualifies.
    const ChordData* chord = nullptr;

    if (! t.chords.isEmpty())
    {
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
    }

    int base = 48;

    if (t.octaveTotal >= 2)
        base = 12 * weightedPick (t.octaveWeights, t.octaveTotal, WeightTable::defaultFallback);

    int pitchClass = 0;

    if (chord == nullptr)
        pitchClass = weightedPick (defaultChord.weights.data(), ChordData::numPitchClasses,
                                   defaultChord.total, WeightTable::defaultFallback);
    else if (chord->total >= 2)
        pitchClass = weightedPick (chord->weights.data(), ChordData::numPitchClasses,
                                   chord->total, WeightTable::defaultFallback);

    return (juce::uint8) juce::jmin (127, base + pitchClass);
}

juce::uint8 NoteCreator::pickVelocityFrom (const Tables& t) noexcept
{
    // One random number always, also for an empty table (which gives 100).
    const auto velocity = weightedPick (t.velocityWeights, t.velocityTotal, WeightTable::defaultFallback);
    return (juce::uint8) juce::jlimit (1, 127, velocity);
}

juce::uint8 NoteCreator::pickPitch (int tick) const noexcept
{
    const TableExchange<Tables>::Reader t (tables);
    return pickPitchFrom (*t, tick);
}

juce::uint8 NoteCreator::pickVelocity() const noexcept
{
    const TableExchange<Tables>::Reader t (tables);
    return pickVelocityFrom (*t);
}

juce::Array<NoteEvent> NoteCreator::createNotes (int tick) const
{
    juce::Array<NoteEvent> result;
    result.ensureStorageAllocated (maxNotesPerStep);
    createNotes (tick, result);
    return result;
}

void NoteCreator::createNotes (int tick, juce::Array<NoteEvent>& result) const
{
    result.clearQuick();

    bool stepTooLong = false;

    {
        const TableExchange<Tables>::Reader t (tables);

        int count = 1;

        if (t->polyphonyTotal >= 2)
            count = weightedPick (t->polyphonyWeights, t->polyphonyTotal, WeightTable::defaultFallback) + 1;

        // A fallback draw could only ask for 101 notes; a step never holds more
        // than the sixteen the polyphony table offers.
        count = juce::jmin (count, maxNotesPerStep);

        NoteEvent first;
        first.note = pickPitchFrom (*t, tick);
        first.velocity = pickVelocityFrom (*t);

        const auto lengthIndex = juce::jlimit (0, numLengths - 1, weightedPick (t->lengthWeights, t->lengthTotal, 1));
        const auto divisor = lengthDivisors[(size_t) lengthIndex];

        int legato = t->legatoLow;

        if (t->legatoHigh != t->legatoLow)
            legato = t->legatoLow + (std::rand() % ((int) t->legatoHigh - (int) t->legatoLow));

        first.step = (int) ((double) ticksPerQuarterNote / divisor);
        first.length = (int) ((double) legato / 127.0 * (double) first.step);

        if (first.length <= 0)
            first.length = 1;

        first.rest = (juce::uint8) (std::rand() % 127) < t->restChance;
        result.add (first);

        std::array<bool, 128> used {};
        used[(size_t) first.note] = true;

        if (! first.rest)
        {
            for (int n = 1; n < count; ++n)
            {
                auto pitch = pickPitchFrom (*t, tick);

                for (int redraw = 0; used[pitch] && redraw < 20; ++redraw)
                    pitch = pickPitchFrom (*t, tick);

                const auto velocity = pickVelocityFrom (*t);

                if (used[pitch])
                    continue;

                result.add ({ pitch, velocity, first.step, first.length, false });
                used[pitch] = true;
            }
        }

        stepTooLong = first.step > maxStepTicks;
    }

    // Cannot happen with the length table above; kept as the guard it always was.
    if (stepTooLong)
        for (int i = 0; i < result.size(); ++i)
            juce::Logger::writeToLog ("ERROR: Creating a note with length longer than the maximum tick size of "
                                      + juce::String (maxStepTicks));
}

//==============================================================================
NoteCreator::Tables NoteCreator::getTables() const
{
    return tables.copy();
}

std::array<juce::uint8, NoteCreator::numLengths> NoteCreator::getLengthWeights() const noexcept
{
    std::array<juce::uint8, numLengths> weights {};
    const TableExchange<Tables>::Reader t (tables);

    for (int i = 0; i < juce::jmin (numLengths, t->lengthWeights.size()); ++i)
        weights[(size_t) i] = t->lengthWeights.getUnchecked (i);

    return weights;
}
