#include "NoteCreatorParameters.h"
#include "core/state/ParameterIds.h"
#include "core/state/UntrustedInput.h"
#include "engine/WeightedPick.h"

#include <map>

namespace
{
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

    /** The id a chord key names: the number after its dot, 0 without one. */
    int chordIdOf (const juce::String& key)
    {
        const auto dot = key.indexOfChar ('.');
        return dot >= 0 ? WeightTable::readInteger (key.substring (dot + 1)) : 0;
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

    noteCreator.setParameterValues (rawValues);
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
    // The audio thread's copy of the tables takes the change before its next
    // draw, wherever it came from; the shared tables follow below or at the
    // next refresh. Counted first, so a refresh that takes the move counts it.
    noteCreator.markParameterChanged (index);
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

    bool pitchClassesChanged = false;

    noteCreator.changeTables ([&] (NoteCreator::Tables& t)
    {
        pitchClassesChanged = noteCreator.takeParameters (t, changed);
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
void NoteCreatorParameters::rebuildChords (const juce::ValueTree& state)
{
    // Each chord the state has a text for, by id; a later key of the same id
    // counts, as it would when its change arrived last.
    std::map<int, ChordData> held;

    for (int i = 0; i < state.getNumProperties(); ++i)
    {
        const auto name = state.getPropertyName (i).toString();
        if (! name.startsWith ("chord"))
            continue;

        const auto id = chordIdOf (name);
        auto chord = ChordData::fromString (state.getProperty (state.getPropertyName (i)).toString());
        chord.id = id;
        held[id] = chord;
    }

    if (held.count (0) == 0)
    {
        ChordData chordZero;
        for (int i = 0; i < ChordData::numPitchClasses; ++i)
            chordZero.weights[(size_t) i] = WeightTable::toWeight (rawValue (NoteCreator::firstPitchClassParameter + i));
        chordZero.updateTotal();
        chordZero.startTick = 0;
        chordZero.id = 0;
        held[0] = chordZero;
    }

    juce::Array<ChordData> chords;

    if (state.hasProperty (chordListKey))
    {
        // Entries name ids as they stand, as the list's own changes compare them.
        for (const auto& entry : splitAt (state.getProperty (chordListKey).toString(), ','))
            for (auto& [id, chord] : held)
                if (entry == juce::String (id) && chord.id == id)
                {
                    chords.add (chord);
                    chord.id = -1;   // listed twice: taken once
                }
    }
    else
    {
        for (const auto& entry : held)
            chords.add (entry.second);
    }

    noteCreator.changeTables ([&chords] (NoteCreator::Tables& t) { t.chords = chords; });
}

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
        const auto id = chordIdOf (name);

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

