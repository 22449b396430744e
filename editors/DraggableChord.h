#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ChordConstrainer.h"

/** The handle of one chord on the chord track: a small pointer on the chord's
    start beat.

    A left click selects the chord for the note sliders ("selC"); dragging moves it
    along the beat grid onto free beats and stores the new start tick in the
    chord's text after every step. A right click offers "Delete Chord" (not on the
    base chord, id 0). While the mouse moves over it a tip shows its position as
    bar and beat. It lights up while its chord is the selected one.

    The track owns it and is its only change listener: every press, drag step and
    delete request sends a change message, on which the track deletes the chords
    that asked for it and refreshes the limits of all blocks.

    Message thread only, as the state's writes are. A whole restored state
    needs nothing of the block: the track builds its blocks again once the
    state is in place.
*/
class DraggableChord  : public juce::Component,
                        public juce::ChangeBroadcaster,
                        public juce::ValueTree::Listener
{
public:
    DraggableChord (juce::AudioProcessorValueTreeState& valueTreeState, int chordId);
    ~DraggableChord() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void moved() override {}

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    /** The position tip: bar and beat of the block's slot, 1-based, joined by " . ". */
    juce::String getPositionText() const;

    /** Whether a press on the block is being held, so that bounds changes are a drag. */
    bool isBeingDragged() const noexcept   { return pressHeld || isMouseButtonDown(); }

    bool isSelected() const noexcept       { return selected; }

    /** Ticks in one beat of the time signature in `state`: 3840 / "deno". */
    static float ticksPerBeat (const juce::ValueTree& state);

    /** The start tick of 0-based beat `beat`, truncated. */
    static int tickOfBeat (const juce::ValueTree& state, int beat);

    /** The beat in which `tick` lies (0 for ticks before the loop). */
    static int beatOfTick (const juce::ValueTree& state, int tick);

    /** The state key of chord `id`'s text: "chord." + id. */
    static juce::Identifier chordKey (int id);

    /** The state key of the selected chord's id. */
    static const juce::Identifier selectedChordKey;


    bool deleteRequested = false;
    const bool deletable;
    ChordConstrainer constrainer;

    juce::ComponentDragger dragger;
    juce::AudioProcessorValueTreeState& valueTreeState;
    const int chordId;

    static constexpr int deleteMenuId = 1;

private:
    void showPositionTip (const juce::MouseEvent& e);
    void storeStartTick();
    void readSelection();

    bool selected = false;
    bool pressHeld = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableChord)
};
