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
        return juce::MessageManager::getInstanceWithoutCreating() == nullptr
            || juce::MessageManager::existsAndIsCurrentThread();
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
    : valueTreeState (&treeToUse)
{
}

NoteCreator::~NoteCreator()
{
    detachFromParameters();
}

void NoteCreator::attachToParameters()
{
    if (parametersAttached.exchange (true))
        return;

    for (const auto& id : getParameterIds())
    {
        valueTreeState->addParameterListener (id, this);

        if (auto* value = valueTreeState->getRawParameterValue (id))
            parameterChanged (id, value->load());
    }

    valueTreeState->state.addListener (this);
    stateAttached = true;
    valueTreePropertyChanged (valueTreeState->state, velocityKey);
}

void NoteCreator::detachFromParameters()
{
    cancelPendingUpdate();
    chordZeroWritePending = false;
    pendingLegatoMove = 0;

    if (stateAttached.exchange (false))
        valueTreeState->state.removeListener (this);

    if (parametersAttached.exchange (false))
        for (const auto& id : getParameterIds())
            valueTreeState->removeParameterListener (id, this);
}

//==============================================================================
void NoteCreator::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto weight = WeightTable::toWeight (newValue);

    if (parameterID.startsWith ("l.leg"))
    {
        setLegato (parameterID, newValue);
    }
    else if (parameterID.startsWith ("l."))
    {
        if (parameterID.contains ("rest"))
        {
            auto* rest = valueTreeState->getRawParameterValue ("l.rest");
            const auto restChance = rest != nullptr ? WeightTable::toWeight (rest->load()) : weight;
            tables.modify ([restChance] (Tables& t) { t.restChance = restChance; });
        }
        else if (const auto index = indexOf (lengthIds, parameterID); index >= 0)
        {
            tables.modify ([index, weight] (Tables& t)
            {
                WeightTable::setEntry (t.lengthWeights, index, weight);
                t.lengthTotal = WeightTable::totalOf (t.lengthWeights);
            });
        }
    }
    else if (parameterID.startsWith ("n."))
    {
        if (const auto index = indexOf (pitchClassIds, parameterID); index >= 0)
            mirrorPitchClass (index, weight);
    }
    else if (parameterID.startsWith ("p."))
    {
        const auto index = parameterID.substring (2).getIntValue() - 1;

        if (index >= 0 && index < maxPolyphony && parameterID == "p." + juce::String (index + 1))
            tables.modify ([index, weight] (Tables& t)
            {
                WeightTable::setEntry (t.polyphonyWeights, index, weight);
                t.polyphonyTotal = WeightTable::totalOf (t.polyphonyWeights);
            });
    }
    else if (parameterID.startsWith ("o."))
    {
        const auto index = parameterID.substring (2).getIntValue();

        if (index >= 0 && index < numOctaves && parameterID == "o." + juce::String (index))
            tables.modify ([index, weight] (Tables& t)
            {
                WeightTable::setEntry (t.octaveWeights, index, weight);
                t.octaveTotal = WeightTable::totalOf (t.octaveWeights);
            });
    }
}

void NoteCreator::setLegato (const juce::String& parameterID, float newValue)
{
    const auto weight = WeightTable::toWeight (newValue);

    // Moving one limit past the other drags the other along. The table takes both
    // limits in one write, so a draw never sees low above high; the other parameter
    // follows afterwards (moveLegatoParameter), outside the exchange's lock.
    if (parameterID.contains ("high"))
    {
        bool drag = false;

        tables.modify ([&] (Tables& t)
        {
            t.legatoHigh = weight;
            drag = (float) t.legatoLow > newValue;

            if (drag)
                t.legatoLow = weight;
        });

        if (drag)
            moveLegatoParameter (lowLimit, newValue);
    }

    if (parameterID.contains ("low"))
    {
        bool drag = false;

        tables.modify ([&] (Tables& t)
        {
            t.legatoLow = weight;
            drag = newValue > (float) t.legatoHigh;

            if (drag)
                t.legatoHigh = weight;
        });

        if (drag)
            moveLegatoParameter (highLimit, newValue);
    }
}

void NoteCreator::moveLegatoParameter (int limit, float unnormalisedValue)
{
    // The framework holds a parameter's listener lock while it calls its listeners,
    // so moving the other parameter from here takes the second lock inside the
    // first. Two threads doing that in opposite order ("l.leg.low" from automation,
    // "l.leg.high" from the editor) would deadlock. Only the message thread moves it
    // at once; any other thread leaves the move to the message thread.
    const auto* id = limit == lowLimit ? "l.leg.low" : "l.leg.high";

    if (isMessageThreadOrNone())
    {
        setParameterNotifyingHost (id, unnormalisedValue);
        return;
    }

    juce::uint32 valueBits = 0;
    std::memcpy (&valueBits, &unnormalisedValue, sizeof (valueBits));
    pendingLegatoMove = ((juce::uint64) limit << 32) | valueBits;
    triggerAsyncUpdate();
}

void NoteCreator::setParameterNotifyingHost (const juce::String& parameterID, float unnormalisedValue)
{
    if (auto* parameter = valueTreeState->getParameter (parameterID))
        parameter->setValueNotifyingHost (unnormalisedValue / 127.0f);
}

void NoteCreator::mirrorPitchClass (int pitchClass, juce::uint8 weight)
{
    // Chord 0 mirrors the twelve "n." parameters: the first chord of the list, with
    // this weight changed, becomes the text of "chord.0".
    const auto changedFirstChord = [pitchClass, weight] (const Tables& t)
    {
        auto chord = t.chords.isEmpty() ? defaultChord : t.chords.getReference (0);
        chord.weights[(size_t) pitchClass] = weight;
        chord.updateTotal();
        chord.id = 0;
        return chord;
    };

    if (isMessageThreadOrNone())
    {
        // The write comes back through our own state listener, which updates chord 0.
        juce::String text;

        {
            const TableExchange<Tables>::Reader t (tables);
            text = changedFirstChord (*t).toString();
        }

        valueTreeState->state.setProperty (chordZeroKey, text, nullptr);
        return;
    }

    // Automation, the audio thread or a host restore: the state tree belongs to the
    // message thread, so the draws get the new chord 0 at once and the state write
    // follows there.
    tables.modify ([&] (Tables& t) { applyChord (t, changedFirstChord (t)); });
    chordZeroWritePending = true;
    triggerAsyncUpdate();
}

void NoteCreator::handleAsyncUpdate()
{
    if (const auto move = pendingLegatoMove.exchange (0); move != 0)
    {
        const auto valueBits = (juce::uint32) (move & 0xffffffffu);
        float value = 0.0f;
        std::memcpy (&value, &valueBits, sizeof (value));
        setParameterNotifyingHost ((int) (move >> 32) == lowLimit ? "l.leg.low" : "l.leg.high", value);
    }

    // Writes the chord 0 that the draws already use; when chord 0 was removed in the
    // meantime, there is nothing left to mirror.
    if (chordZeroWritePending.exchange (false))
    {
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
void NoteCreator::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    const auto& state = valueTreeState->state;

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
