#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps a dragged curve node's top-left corner inside the range its editor
    allows: between its neighbours horizontally, inside the editor vertically.

    Each coordinate is raised to its minimum first and then lowered to its
    maximum, so when a node's neighbours are out of order (the minimum above
    the maximum) the maximum wins. Width and height are left as they come.
*/
class NodeConstrainer  : public juce::ComponentBoundsConstrainer
{
public:
    NodeConstrainer() = default;

    void setLimits (int newMinX, int newMaxX, int newMinY, int newMaxY) noexcept;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previousBounds,
                      const juce::Rectangle<int>& limits, bool isStretchingTop, bool isStretchingLeft,
                      bool isStretchingBottom, bool isStretchingRight) override;

    int minX = 0, maxX = 0, minY = 0, maxY = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeConstrainer)
};
