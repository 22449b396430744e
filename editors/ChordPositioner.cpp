#include "ChordPositioner.h"

#include "core/state/ParameterIds.h"
#include "editor/UserPrompts.h"
#include "engine/ChordData.h"
#include "engine/WeightedPick.h"

#include <cmath>

namespace
{
    const juce::Identifier chordListKey ("crds");
    const juce::Identifier& selectedChordKey = DraggableChord::selectedChordKey;

    juce::Identifier chordKey (int id)   { return DraggableChord::chordKey (id); }
}

ChordPositioner::ChordPositioner (StateOwner& owner)
    : stateOwner (owner), valueTreeState (owner.getValueTreeState())
{
    loopLength = currentLoopLength();
    valueTreeState.addParameterListener (ParameterIds::loopLength, this);
    valueTreeState.state.addListener (this);
    stateOwner.addListener (this);

    rebuildChords();
    triggerAsyncUpdate();

    // The note sliders and the blocks take up the selected chord.
    sendSelectionNotice();
    startTimer (pollIntervalMs);
}

ChordPositioner::~ChordPositioner()
{
    valueTreeState.removeParameterListener (ParameterIds::loopLength, this);
    valueTreeState.state.removeListener (this);
    stateOwner.removeListener (this);
    stopTimer();
    cancelPendingUpdate();

    for (auto* block : chords)
        block->removeChangeListener (this);
    chords.clear (true);
    releasedChords.clear (true);
}

//==============================================================================
int ChordPositioner::currentLoopLength() const
{
    if (auto* value = valueTreeState.getRawParameterValue (ParameterIds::loopLength))
        return juce::jmax (1, (int) value->load());
    return 1;
}

juce::StringArray ChordPositioner::readChordList() const
{
    const auto& state = valueTreeState.state;
    const auto text = state.hasProperty (chordListKey) ? state.getProperty (chordListKey).toString() : juce::String ("0");

    // Every "," separates two ids, empty ones included; an empty list has none.
    return juce::StringArray::fromTokens (text, ",", {});
}

int ChordPositioner::readStartTick (int id) const
{
    const auto text = valueTreeState.state.getProperty (chordKey (id)).toString();
    return WeightTable::readInteger (text.fromLastOccurrenceOf ("|", false, false));
}

juce::Array<int> ChordPositioner::slotsOfAllBlocks() const
{
    juce::Array<int> slots;
    for (auto* block : chords)
        slots.add (block->constrainer.slot);
    return slots;
}

//==============================================================================
void ChordPositioner::rebuildChords()
{
    nextChordId = 0;
    loopLength = currentLoopLength();

    for (int i = chords.size(); --i >= 0;)
        releaseBlock (i);

    if (valueTreeState.state.hasProperty (chordListKey))
    {
        // A new chord gets an id above every listed one, whatever order the list
        // is in, so it never takes over an existing chord's text.
        auto largest = -1;

        for (const auto& piece : readChordList())
        {
            const auto id = WeightTable::readInteger (piece);
            addChord (readStartTick (id), false, id);
            largest = juce::jmax (largest, id);
        }

        nextChordId = largest + 1;
    }
    else
    {
        // A state without a chord list has the base chord alone; it is written
        // once the user adds a chord.
        addChord (0, false, 0);
        nextChordId = 1;
    }

    updateChordLimits();
}

DraggableChord* ChordPositioner::addChord (int tick, bool isNew, int id)
{
    auto& state = valueTreeState.state;
    updateChordLimits();

    auto tokens = readChordList();
    if (id < 0)
        id = nextChordId;
    if (! tokens.contains (juce::String (id)))
        tokens.add (juce::String (id));

    auto* block = chords.add (new DraggableChord (valueTreeState, id));
    block->addChangeListener (this);

    if (isNew)
    {
        auto chord = ChordData::fromString (state.getProperty (chordKey (id)).toString());
        chord.startTick = id == 0 ? 0 : tick;
        state.setProperty (chordKey (id), chord.toString(), nullptr);
    }

    addAndMakeVisible (block);

    if (isNew)
    {
        state.setProperty (selectedChordKey, id, nullptr);
        state.setProperty (chordListKey, tokens.joinIntoString (","), nullptr);
    }

    updateChordLimits();
    nextChordId = juce::jmax (nextChordId, id + 1);
    placeChord (*block, isNew);
    return block;
}

void ChordPositioner::removeChord (int id)
{
    auto& state = valueTreeState.state;

    auto tokens = readChordList();
    for (int i = tokens.size(); --i >= 0;)
        if (WeightTable::readInteger (tokens[i]) == id)
            tokens.remove (i);

    state.setProperty (chordListKey, tokens.joinIntoString (","), nullptr);
    state.removeProperty (chordKey (id), nullptr);

    for (int i = chords.size(); --i >= 0;)
        if (chords.getUnchecked (i)->chordId == id)
            releaseBlock (i);

    if (WeightTable::integerOf (state.getProperty (selectedChordKey)) == id)
        state.setProperty (selectedChordKey, 0, nullptr);

    updateChordLimits();
}

void ChordPositioner::releaseBlock (int index)
{
    auto* block = chords.getUnchecked (index);
    block->removeChangeListener (this);
    removeChildComponent (block);
    releasedChords.add (chords.removeAndReturn (index));

    // The block may be delivering the change message that got it removed: it is
    // deleted once that delivery is over.
    if (! releaseScheduled)
    {
        releaseScheduled = true;
        juce::MessageManager::callAsync ([track = juce::Component::SafePointer<ChordPositioner> (this)]
        {
            if (track != nullptr)
            {
                track->releaseScheduled = false;
                track->releasedChords.clear (true);
            }
        });
    }
}

void ChordPositioner::placeChord (DraggableChord& block, bool storeMove)
{
    updateChordLimits();

    auto& state = valueTreeState.state;
    const auto wanted = DraggableChord::beatOfTick (state, readStartTick (block.chordId));

    auto& constrainer = block.constrainer;
    if (constrainer.placing)
        constrainer.requestedSlot = wanted;

    auto bounds = juce::Rectangle<int> (constrainer.xForSlot (constrainer.placing ? wanted : constrainer.slot),
                                        0, chordWidth, getHeight());
    constrainer.checkBounds (bounds, bounds, bounds, false, false, false, false);
    block.setBounds (bounds);

    // A chord moved off an occupied beat is stored where it is shown, so that the
    // loop follows what the track shows.
    if (storeMove && block.chordId != 0 && constrainer.loopLength > 0 && constrainer.slot != wanted)
    {
        auto chord = ChordData::fromString (state.getProperty (chordKey (block.chordId)).toString());
        chord.startTick = DraggableChord::tickOfBeat (state, constrainer.slot);
        state.setProperty (chordKey (block.chordId), chord.toString(), nullptr);
    }
}

void ChordPositioner::updateChordLimits()
{
    const auto slots = slotsOfAllBlocks();

    for (int i = 0; i < chords.size(); ++i)
    {
        auto& block = *chords.getUnchecked (i);

        // The base chord's block keeps a loop length of 0: it never leaves beat 0.
        if (block.chordId == 0)
            continue;

        auto others = slots;
        others.remove (i);

        block.constrainer.loopLength = loopLength;
        block.constrainer.trackWidth = getWidth();
        block.constrainer.chordWidth = chordWidth;
        block.constrainer.occupiedSlots = others;
    }
}

//==============================================================================
void ChordPositioner::mouseDown (const juce::MouseEvent& e)
{
    updateChordLimits();

    if (! e.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    if (chords.size() < loopLength)
        menu.addItem (addChordMenuId, "Add Chord");
    menu.addItem (clearAllMenuId, "Clear All Chords");
    if (e.mods.isShiftDown())
        menu.addItem (reloadMenuId, "Reload Chords");

    const auto x = (float) juce::roundToInt (e.position.x);
    UserPrompts::showMenu (menu, *this, [this, x] (int result) { handleMenuResult (result, x); });
}

void ChordPositioner::handleMenuResult (int result, float x)
{
    auto& state = valueTreeState.state;

    if (result == addChordMenuId)
    {
        // The answer may come later than the menu: the track may have filled up.
        if (chords.size() >= loopLength || getWidth() <= 0)
            return;

        const auto beat = juce::jlimit (0, loopLength - 1,
                                        (int) std::floor ((double) x / (double) getWidth() * (double) loopLength));

        ChordConstrainer probe;
        probe.loopLength = loopLength;
        probe.occupiedSlots = slotsOfAllBlocks();
        if (probe.findPlacement (beat) < 0)
            return;

        addChord (DraggableChord::tickOfBeat (state, beat), true, -1);
    }
    else if (result == clearAllMenuId)
    {
        for (const auto& piece : readChordList())
        {
            const auto id = WeightTable::readInteger (piece);
            if (id != 0)
                removeChord (id);
        }
    }
    else if (result == reloadMenuId)
    {
        rebuildChords();
        resized();
        state.setProperty (selectedChordKey, 0, nullptr);
    }
}

void ChordPositioner::resized()
{
    if (chords.isEmpty())
    {
        notifications.showError (noChordsMessage);
        return;
    }

    updateChordLimits();

    for (auto* block : chords)
    {
        if (block->chordId == 0)
        {
            // Centred on the left edge: half of it shows.
            block->setBounds (-(chordWidth / 2), 0, chordWidth, getHeight());
            continue;
        }

        auto bounds = juce::Rectangle<int> (block->constrainer.xForSlot (block->constrainer.slot), 0, chordWidth, getHeight());
        block->constrainer.checkBounds (bounds, bounds, bounds, false, false, false, false);
        block->setBounds (bounds);
    }

    updateChordLimits();
}

//==============================================================================
void ChordPositioner::changeListenerCallback (juce::ChangeBroadcaster*)
{
    juce::Array<int> doomed;
    for (int i = chords.size(); --i >= 0;)
        if (chords.getUnchecked (i)->deleteRequested)
            doomed.addIfNotAlreadyThere (chords.getUnchecked (i)->chordId);

    for (auto id : doomed)
        removeChord (id);

    updateChordLimits();
}

void ChordPositioner::parameterChanged (const juce::String& parameterID, float)
{
    // Any thread, the audio thread included (automation): only a flag for the
    // poll. Asking which thread this is would lock a mutex in this framework
    // version, and posting from here would allocate.
    if (parameterID == ParameterIds::loopLength)
        rebuildRequested = true;
}

void ChordPositioner::stateReplaced()
{
    // The whole state is in place: the blocks are built from it at once, so
    // the next gesture (an added chord, a drag) starts from the restored chords.
    handleAsyncUpdate();
}

void ChordPositioner::timerCallback()
{
    if (rebuildRequested.exchange (false))
        triggerAsyncUpdate();

    if (settleCountdownMs > 0)
    {
        settleCountdownMs -= pollIntervalMs;
        if (settleCountdownMs <= 0)
            triggerAsyncUpdate();
    }
}

void ChordPositioner::handleAsyncUpdate()
{
    rebuildChords();
    if (isVisible())
        resized();
    sendSelectionNotice();
}

void ChordPositioner::sendSelectionNotice()
{
    valueTreeState.state.sendPropertyChangeMessage (selectedChordKey);
}
