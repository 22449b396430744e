/*
 * Clamps a dragged node's position to the limits stored by setLimits, ignoring every other
 * argument the constrainer receives.
 */
#include "NodeConstrainer.h"

void NodeConstrainer::setLimits (int newMinX, int newMaxX, int newMinY, int newMaxY) noexcept
{
    minX = newMinX;
    maxX = newMaxX;
    minY = newMinY;
    maxY = newMaxY;
}

// Only the position changes: with minX 10 and maxX 5, any x becomes 5.
void NodeConstrainer::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&,
                                   const juce::Rectangle<int>&, bool, bool, bool, bool)
{
    auto x = bounds.getX();
    x = juce::jmax (x, minX);
    x = juce::jmin (x, maxX);

    auto y = bounds.getY();
    y = juce::jmax (y, minY);
    y = juce::jmin (y, maxY);

    bounds.setPosition (x, y);
}
