/*
 * A chord block that draws a downward pointer and keeps its `selected` flag in step with the
 * "selC" property. A left press selects the chord. On chords above 0 the press also starts a drag,
 * which moves the block through its ChordConstrainer. After each drag event the block writes the
 * tick of its beat into the chord's text. Every press and drag ends with a change message. A
 * delete chosen from the right-click menu first sets deleteRequested, then sends one more message.
 * The static helpers convert between beats and ticks using the time signature's denominator.
 */
#include "DraggableChord.h"
#include "engine/MusicalTime.h"

#include "core/state/TimeSignature.h"
#include "editor/UserPrompts.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "engine/ChordData.h"
#include "engine/WeightedPick.h"

#include <cmath>

namespace
{
    struct BlockColours { juce::Colour selected, unselected; };

    // The colours come from the component's ZV3DigitalLookAndFeel when that is the look-and-feel
    // in use.
    BlockColours coloursOf (juce::LookAndFeel& lookAndFeel)
    {
        if (auto* style = dynamic_cast<ZV3DigitalLookAndFeel*> (&lookAndFeel))
            return { style->foregroundColour, style->midColour };

        // Read once: building a look-and-feel clears the typeface cache.
        static const BlockColours fallback = []
        {
            const ZV3DigitalLookAndFeel palette;
            return BlockColours { palette.foregroundColour, palette.midColour };
        }();
        return fallback;
    }
}

// Chord 0 is never deletable. The constrainer is given this block so that it can ask whether a
// drag is under way. readSelection runs here so the first paint already shows the selection.
DraggableChord::DraggableChord (juce::AudioProcessorValueTreeState& state, int id)
    : deletable (id != 0),
      constrainer (this),
      valueTreeState (state),
      chordId (id)
{
    valueTreeState.state.addListener (this);
    readSelection();
}

DraggableChord::~DraggableChord()
{
    // Removing the listener keeps the tree from calling a block that has been deleted.
    valueTreeState.state.removeListener (this);
}

//==============================================================================
const juce::Identifier DraggableChord::selectedChordKey ("selC");

juce::Identifier DraggableChord::chordKey (int id)
{
    return juce::Identifier ("chord." + juce::String (id));
}

float DraggableChord::ticksPerBeat (const juce::ValueTree& state)
{
    // A beat is the time signature's note value: a quarter (960 ticks) over 4,
    // an eighth (480) over 8.
    return (float) MusicalTime::ticksPerQuarterNote / (float) TimeSignature::denominatorOf (state) * 4.0f;
}

int DraggableChord::tickOfBeat (const juce::ValueTree& state, int beat)
{
    // The product is truncated. Beat 3 in 6/8 (480 ticks a beat) gives tick 1440.
    return (int) ((float) beat * ticksPerBeat (state));
}

int DraggableChord::beatOfTick (const juce::ValueTree& state, int tick)
{
    // The result is floored and held at 0 or above. Tick 1000 in 4/4 gives beat 1, and a negative
    // tick gives beat 0.
    return juce::jmax (0, (int) std::floor ((float) tick / ticksPerBeat (state)));
}

juce::String DraggableChord::getPositionText() const
{
    const auto beatsPerBar = TimeSignature::numeratorOf (valueTreeState.state);
    const auto beat = constrainer.slot;
    // Beat 9 with 4 beats a bar gives bar 3, beat 2: "3 . 2".
    return juce::String (beat / beatsPerBar + 1) + " . " + juce::String (beat % beatsPerBar + 1);
}

//==============================================================================
void DraggableChord::mouseMove (const juce::MouseEvent& e)
{
    showPositionTip (e);
}

void DraggableChord::mouseEnter (const juce::MouseEvent& e)
{
    showPositionTip (e);
}

void DraggableChord::showPositionTip (const juce::MouseEvent& e)
{
    // The tip shows in the tooltip window of the plug-in window the block lies
    // in, a child of one of its parents; outside such a window there is none.
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        for (auto* child : parent->getChildren())
        {
            if (auto* tips = dynamic_cast<juce::TooltipWindow*> (child))
            {
                // Only the first tooltip window found is used. The search goes from the nearest
                // parent outwards.
                tips->displayTip (e.getScreenPosition(), getPositionText());
                return;
            }
        }
}

void DraggableChord::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isLeftButtonDown())
    {
        valueTreeState.state.setProperty (selectedChordKey, chordId, nullptr);

        // Chord 0 can be selected but never dragged.
        if (chordId > 0)
        {
            dragger.startDraggingComponent (this, e);
            pressHeld = true;
        }
    }
    else if (e.mods.isRightButtonDown() && deletable)
    {
        juce::PopupMenu menu;
        menu.addItem (deleteMenuId, "Delete Chord");

        // The answer may come after this press is over: it tells the track again.
        UserPrompts::showMenu (menu, *this, [this] (int result)
        {
            if (result != deleteMenuId)
                return;
            // The track finds the block through this flag when the message arrives.
            deleteRequested = true;
            sendChangeMessage();
        });
    }

    // This sends for every press, including a right press, before the menu has an answer.
    sendChangeMessage();
}

void DraggableChord::mouseDrag (const juce::MouseEvent& e)
{
    // The constrainer's checkBounds snaps the dragged bounds to a free beat and sets its slot.
    if (chordId > 0)
        dragger.dragComponent (this, e, &constrainer);

    // Chord 0 gets here too, but its start tick is always written as 0.
    storeStartTick();
    sendChangeMessage();
}

void DraggableChord::mouseUp (const juce::MouseEvent&)
{
    pressHeld = false;
}

void DraggableChord::storeStartTick()
{
    auto& state = valueTreeState.state;
    const auto key = chordKey (chordId);

    auto chord = ChordData::fromString (state.getProperty (key).toString());
    chord.startTick = chordId == 0 ? 0 : tickOfBeat (state, constrainer.slot);
    state.setProperty (key, chord.toString(), nullptr);
}

//==============================================================================
void DraggableChord::paint (juce::Graphics& g)
{
    const auto colours = coloursOf (getLookAndFeel());
    const auto w = (float) getWidth(), h = (float) getHeight();

    // The pointer has a full-width top edge and sides down to half the height. Its tip is at the
    // bottom centre.
    juce::Path pointer;
    pointer.startNewSubPath (0.0f, 0.0f);
    pointer.lineTo (w, 0.0f);
    pointer.lineTo (w, h / 2.0f);
    pointer.lineTo (w / 2.0f, h);
    pointer.lineTo (0.0f, h / 2.0f);
    pointer.closeSubPath();

    g.setColour (selected ? colours.selected : colours.unselected);
    g.fillPath (pointer);
}

//==============================================================================
void DraggableChord::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Only a change of the selected chord repaints the block.
    if (property != selectedChordKey)
        return;

    readSelection();
    repaint();
}

void DraggableChord::readSelection()
{
    selected = WeightTable::integerOf (valueTreeState.state.getProperty (selectedChordKey)) == chordId;
}
