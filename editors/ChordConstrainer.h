#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class DraggableChord;

/** Keeps a chord block on the beat grid of the chord track and off the beats of
    the other chords.

    A block stands with its centre on the line of its beat. Its first bounds check
    places it: on the beat the track asks for (`requestedSlot`), or, when another
    chord stands there, on a free beat nearby. After that only a drag moves it to
    another beat, and only to a free one; layouts keep it on its beat.

    The track sets the limits (`loopLength`, `trackWidth`, `chordWidth`,
    `occupiedSlots`) before it lays the block out; `slot` and `placing` change only
    here. With a loop length of 0 (the base chord's block) the bounds are left as
    proposed.
*/
class ChordConstrainer  : public juce::ComponentBoundsConstrainer
{
public:
    explicit ChordConstrainer (DraggableChord* ownerBlock = nullptr);

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    /** The width of one beat in pixels; 0 while the track has no width or loop. */
    float getBeatWidth() const noexcept;

    /** The x at which a block on `beat` starts: its centre lies on the beat's line. */
    int xForSlot (int beat) const noexcept;

    /** The beat a placement would choose for a block that asks for `wanted`, or -1
        when every beat after the base chord's is taken. */
    int findPlacement (int wanted) const;

    int loopLength = 0;
    int trackWidth = 0;
    int chordWidth = 20;
    int slot = 0;
    juce::Array<int> occupiedSlots;
    bool placing = true;
    int requestedSlot = 0;       // the beat of the stored start tick, for the placement
    DraggableChord* owner = nullptr;

private:
    bool isFree (int beat) const  { return ! occupiedSlots.contains (beat); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordConstrainer)
};
