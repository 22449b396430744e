#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

#include "DraggableChord.h"
#include "core/platform/Notifications.h"
#include "core/state/StateOwner.h"

/** The chord track: a strip across the whole loop with one chord block per chord
    of the chord list, at the chord's start beat.

    The chords live only in the state tree: "crds" lists their ids in order,
    "chord." plus an id holds a chord's text, "selC" names the chord the note
    sliders edit. Chord 0, the base chord, stands at beat 0 and is always there.
    The track keeps nothing but its blocks, and whenever the state may have
    changed behind its back (a new loop length, a restored state, once a second
    after it opens) it throws the blocks away and builds them again from the state.
    Following the state never writes it: only adding, moving, deleting and
    clearing chords by hand do.

    Its menu (right click on the empty track) adds a chord on the beat under the
    mouse, clears every chord but the base chord, and with shift held reloads the
    blocks from the state.

    A beat lasts 3840 / "deno" ticks, so chords stay where they are shown in 6/8
    or 7/8 too. Message thread only, except parameterChanged, which may come from
    any thread and only raises a flag.
*/
class ChordPositioner  : public juce::Component,
                         public juce::ChangeListener,
                         public juce::AudioProcessorValueTreeState::Listener,
                         public juce::ValueTree::Listener,
                         public juce::SettableTooltipClient,
                         private StateOwner::Listener,
                         private juce::AsyncUpdater,
                         private juce::Timer
{
public:
    explicit ChordPositioner (StateOwner& owner);
    ~ChordPositioner() override;

    /** Deletes every block and makes them again from the state. */
    void rebuildChords();

    /** Makes the block of chord `id` (a new chord's id when negative). A new
        chord (the user's) is written with start tick `tick`, listed in "crds"
        and selected; an existing one is only shown. */
    DraggableChord* addChord (int tick, bool isNew, int id);

    /** Takes chord `id` off the list and out of the state; its block goes at the
        next turn of the message loop, as the block may be the one whose change
        message is being delivered. */
    void removeChord (int id);

    /** Places `block` on the beat of the start tick in its chord's text, or on a
        free beat nearby when another chord stands there. With `storeMove` (a
        chord the user just added) the text then holds the tick of the beat it
        shows; a chord only shown keeps the tick it was saved with. */
    void placeChord (DraggableChord& block, bool storeMove = false);

    /** Hands every block but the base chord's the loop length, the widths and the
        beats of the other blocks. */
    void updateChordLimits();

    /** What the menu's answer does: `result` is the item's id (0: dismissed), `x`
        the mouse position at which it was opened. */
    void handleMenuResult (int result, float x);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics&) override {}
    void resized() override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    /** The poll that carries rebuild requests from other threads over, and the
        rebuild once a second after opening. */
    void timerCallback() override;

    int getNumChords() const noexcept              { return chords.size(); }
    DraggableChord* getChord (int index) const     { return chords[index]; }
    int getNextChordId() const noexcept            { return nextChordId; }
    int getLoopLength() const noexcept             { return loopLength; }

    static constexpr int addChordMenuId = 1;
    static constexpr int clearAllMenuId = 2;
    static constexpr int reloadMenuId = 6;

    static constexpr int pollIntervalMs = 50;
    static constexpr int settleRebuildMs = 1000;

    static constexpr const char* noChordsMessage
        = "No chords loaded! This will cause serious problems. Please contact support.";

private:
    void handleAsyncUpdate() override;
    void stateReplaced() override;
    void releaseBlock (int index);
    juce::Array<int> slotsOfAllBlocks() const;
    void sendSelectionNotice();
    juce::StringArray readChordList() const;
    int readStartTick (int id) const;
    int currentLoopLength() const;

    juce::OwnedArray<DraggableChord> chords;
    juce::OwnedArray<DraggableChord> releasedChords;   // deleted at the next turn of the message loop
    int chordWidth = 20;
    int nextChordId = 0;
    int loopLength = 0;
    StateOwner& stateOwner;
    juce::AudioProcessorValueTreeState& valueTreeState;
    Notifications& notifications { Notifications::of (valueTreeState.processor) };

    std::atomic<bool> rebuildRequested { false };
    bool releaseScheduled = false;
    int settleCountdownMs = settleRebuildMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordPositioner)
};
