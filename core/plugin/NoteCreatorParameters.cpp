#include "NoteCreatorParameters.h"
#include "core/state/ParameterIds.h"
#include "core/state/UntrustedInput.h"
#include "engine/WeightedPick.h"

namespace
{
    const ChordData defaultChord;   // only C; used when the chord list is empty

    const juce::Identifier velocityKey ("v.w");
    const juce::Identifier chordListKey ("crds");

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

const std::array<const char*, NoteCreator::numLengths> NoteCreatorParameters::lengthIds
{
    "l.dsq", "l.dsqd", "l.sq3", "l.sq", "l.sqd", "l.q3", "l.q", "l.qd",
    "l.c3", "l.c", "l.cd", "l.m3", "l.m", "l.md", "l.b3", "l.b"
};

const std::array<const char*, ChordData::numPitchClasses> NoteCreatorParameters::pitchClassIds
{
    "n.c", "n.cs", "n.d", "n.ds", "n.e", "n.f", "n.fs", "n.g", "n.gs", "n.a", "n.as", "n.b"
};

juce::StringArray NoteCreatorParameters::getParameterIds()
{
    juce::StringArray ids;

    for (auto* id : lengthIds)
        ids.add (id);

    ids.add (ParameterIds::legatoLow);
    ids.add (ParameterIds::legatoHigh);
    ids.add (ParameterIds::rest);

    for (auto* id : pitchClassIds)
        ids.add (id);

    for (int i = 1; i <= NoteCreator::maxPolyphony; ++i)
        ids.add ("p." + juce::String (i));

    for (int i = 0; i < NoteCreator::numOctaves; ++i)
        ids.add ("o." + juce::String (i));

    return ids;
}

const juce::StringArray& NoteCreatorParameters::sharedParameterIds()
{
    // Every new instance follows the same ids: made once, each instance's copy
    // shares the texts.
    static const juce::StringArray ids = getParameterIds();
    return ids;
}

//==============================================================================
NoteCreatorParameters::NoteCreatorParameters (juce::AudioProcessorValueTreeState& treeToUse, NoteCreator& creator)
    : valueTreeState (&treeToUse),
      noteCreator (creator),
      parameterIds (sharedParameterIds())
{
    jassert (parameterIds.size() == numParameters);
}

NoteCreatorParameters::~NoteCreatorParameters()
{
    detachFromParameters();
}

void NoteCreatorParameters::attachToParameters()
{
    if (parameterListener.isAttached())
        return;

    // Every value is taken as it is, and the tables are built once from all of
    // them rather than once per parameter (a new instance attaches 57).
    juce::uint64 taken = 0;

    for (int i = 0; i < numParameters; ++i)
    {
        rawValues[(size_t) i] = valueTreeState->getRawParameterValue (parameterIds[i]);

        if (rawValues[(size_t) i] != nullptr)
            taken |= (juce::uint64) 1 << i;
    }

    parameterListener.attach (parameterIds);

    changedParameters.fetch_or (taken);

    if (isMessageThreadOrNone())
        handlePendingWork();

    valueTreeState->state.addListener (this);
    stateAttached = true;
    valueTreePropertyChanged (valueTreeState->state, velocityKey);
}

void NoteCreatorParameters::detachFromParameters()
{
    chordZeroWritePending = false;
    legatoDragFrom = -1;
    cancelPendingUpdate();

    if (stateAttached.exchange (false))
        valueTreeState->state.removeListener (this);

    parameterListener.detach();
}

//==============================================================================
float NoteCreatorParameters::rawValue (int parameterIndex) const noexcept
{
    auto* value = rawValues[(size_t) parameterIndex];
    return value != nullptr ? value->load() : 0.0f;
}

void NoteCreatorParameters::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = parameterIds.indexOf (parameterID);

    if (index >= 0)
        parameterMoved (index, newValue);
}

void NoteCreatorParameters::parameterMoved (int index, float)
{
    changedParameters.fetch_or ((juce::uint64) 1 << index);

    if (! isMessageThreadOrNone())
        return;

    refreshTables();
    handlePendingWork();

    // Moving one legato limit past the other in the window drags the other
    // along. Automation is taken as the host sends it: the host owns both
    // limits there, and moving a parameter it automates from here would make
    // its audio thread wait for this thread (the framework locks a parameter
    // while it tells the listeners). A restore takes the pair as saved, and a
    // drag still waiting is dropped.
    if (index == legatoLowIndex || index == legatoHighIndex)
    {
        if (restoring.isRaisedOnThisThread())
        {
            legatoDragFrom = -1;
        }
        else if (rawValue (legatoLowIndex) > rawValue (legatoHighIndex))
        {
            // Not from inside this call: the framework holds the moved
            // parameter's listener lock here, and the other's is taken to move
            // it; dragging from each side would take the two in both orders.
            legatoDragFrom = index;
            triggerAsyncUpdate();
        }
    }
}

void NoteCreatorParameters::handleAsyncUpdate()
{
    const auto from = legatoDragFrom.exchange (-1);
    const auto low = rawValue (legatoLowIndex);
    const auto high = rawValue (legatoHighIndex);

    if (from < 0 || low <= high)
        return;

    if (from == legatoHighIndex)
        setParameterNotifyingHost (ParameterIds::legatoLow, high);
    else
        setParameterNotifyingHost (ParameterIds::legatoHigh, low);
}

void NoteCreatorParameters::refreshTables()
{
    const juce::ScopedLock sl (refreshLock);
    const auto changed = changedParameters.exchange (0);

    if (changed == 0)
        return;

    const auto isChanged = [changed] (int index) { return (changed & ((juce::uint64) 1 << index)) != 0; };
    bool pitchClassesChanged = false;

    noteCreator.changeTables ([&] (NoteCreator::Tables& t)
    {
        bool lengths = false, polyphony = false, octaves = false;

        for (int i = 0; i < NoteCreator::numLengths; ++i)
            if (isChanged (firstLength + i))
            {
                WeightTable::setEntry (t.lengthWeights, i, WeightTable::toWeight (rawValue (firstLength + i)));
                lengths = true;
            }

        for (int i = 0; i < NoteCreator::maxPolyphony; ++i)
            if (isChanged (firstPolyphony + i))
            {
                WeightTable::setEntry (t.polyphonyWeights, i, WeightTable::toWeight (rawValue (firstPolyphony + i)));
                polyphony = true;
            }

        for (int i = 0; i < NoteCreator::numOctaves; ++i)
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
            t.applyChord (chord);
        }
    });

    if (pitchClassesChanged)
        chordZeroWritePending = true;
}

void NoteCreatorParameters::handlePendingWork()
{
    jassert (isMessageThreadOrNone());

    // The tables may still wait for changes made off this thread.
    refreshTables();

    if (chordZeroWritePending.exchange (false))
        writeChordZero();
}

void NoteCreatorParameters::setParameterNotifyingHost (const juce::String& parameterID, float unnormalisedValue)
{
    if (auto* parameter = valueTreeState->getParameter (parameterID))
        parameter->setValueNotifyingHost (unnormalisedValue / 127.0f);
}

void NoteCreatorParameters::writeChordZero()
{
    // Writes the chord 0 that the draws already use; when chord 0 was removed in
    // the meantime, there is nothing left to mirror. The write comes back through
    // our own state listener with the same weights.
    juce::String text;

    for (const auto& chord : noteCreator.getTables().chords)
        if (chord.id == 0)
            text = chord.toString();

    if (text.isNotEmpty())
        valueTreeState->state.setProperty (chordZeroKey, text, nullptr);
}

//==============================================================================
void NoteCreatorParameters::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The tree that changed: the state tree, or a restored tree on its way in.
    const auto& state = tree;

    if (property == velocityKey)
    {
        const auto weights = UntrustedInput::readWeightList (state.getProperty (velocityKey).toString());

        noteCreator.changeTables ([&weights] (NoteCreator::Tables& t)
        {
            t.velocityWeights = weights;
            t.velocityTotal = WeightTable::totalOf (weights);
        });
    }

    const auto name = property.toString();

    if (name.startsWith ("crds"))
    {
        const auto listed = splitAt (state.getProperty (chordListKey).toString(), ',');

        noteCreator.changeTables ([&listed] (NoteCreator::Tables& t)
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
            noteCreator.changeTables ([id] (NoteCreator::Tables& t)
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
            noteCreator.changeTables ([&chord] (NoteCreator::Tables& t) { t.applyChord (chord); });
        }
    }
}

