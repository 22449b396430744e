#include "ChordConstrainer.h"
#include "DraggableChord.h"

#include <cmath>

ChordConstrainer::ChordConstrainer (DraggableChord* ownerBlock)
    : owner (ownerBlock)
{
}

float ChordConstrainer::getBeatWidth() const noexcept
{
    return loopLength > 0 ? (float) trackWidth / (float) loopLength : 0.0f;
}

int ChordConstrainer::xForSlot (int beat) const noexcept
{
    return (int) (getBeatWidth() * (float) beat - (float) chordWidth * 0.5f);
}

int ChordConstrainer::findPlacement (int wanted) const
{
    if (isFree (wanted))
        return wanted;

    const auto lastBeat = loopLength - 1;

    if (wanted < lastBeat && isFree (wanted + 1))
        return wanted + 1;

    // Beat 0 is the base chord's: a block is never moved onto it.
    if (wanted > 1 && isFree (wanted - 1))
        return wanted - 1;

    for (int beat = 1; beat <= lastBeat; ++beat)
        if (isFree (beat))
            return beat;

    return -1;
}

void ChordConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                    const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    if (loopLength <= 0)
        return;

    auto candidate = slot;

    if (placing)
    {
        // A full track leaves the block on its own beat, shared with another chord.
        candidate = findPlacement (requestedSlot);
        if (candidate < 0)
            candidate = requestedSlot;
    }
    else if (owner != nullptr && owner->isBeingDragged() && getBeatWidth() > 0.0f)
    {
        // The beat under the block's centre, one pixel to the right, within the
        // loop; a block dragged onto another chord's beat stays where it is.
        const auto centre = (float) chordWidth * 0.5f + (float) bounds.getX() + 1.0f;
        candidate = juce::jlimit (0, loopLength - 1, (int) std::floor (centre / getBeatWidth()));

        if (! isFree (candidate))
            candidate = slot;
    }

    placing = false;
    slot = candidate;
    bounds.setPosition (xForSlot (candidate), 0);
}
