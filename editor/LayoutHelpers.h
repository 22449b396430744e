#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stateless helpers with which the window's panels place their children.

    Areas are cut by integer percentages; both edges of a piece are truncated on
    their own, so neighbouring pieces may overlap by one pixel or leave a gap of
    one, and percentages that add up to less than 100 leave the end uncovered.
    Equal splits into n pieces give each 100 / n per cent (integer division): the
    last piece does not stretch to the end.
*/
namespace LayoutHelpers
{
    enum class Direction
    {
        rows,      // pieces stacked from top to bottom
        columns    // pieces side by side from left to right
    };

    /** One rectangle per percentage, in order, along the given direction. */
    juce::Array<juce::Rectangle<int>> splitByPercent (juce::Rectangle<int> area,
                                                      const juce::Array<int>& percentages,
                                                      Direction direction);

    /** n equal rows, top to bottom; empty when n <= 0. */
    juce::Array<juce::Rectangle<int>> splitRows (juce::Rectangle<int> area, int n);

    /** n equal columns, left to right; empty when n <= 0. */
    juce::Array<juce::Rectangle<int>> splitColumns (juce::Rectangle<int> area, int n);

    /** rows x columns cells, row by row: cell (r, c) is at index r * columns + c.
        Empty when either count is <= 0. */
    juce::Array<juce::Rectangle<int>> splitGrid (juce::Rectangle<int> area, int rows, int columns);

    /** Every rectangle shrunk by `margin` on each side; widths and heights never go
        below 0. Same count and order. */
    juce::Array<juce::Rectangle<int>> reduceRects (const juce::Array<juce::Rectangle<int>>& rects, int margin);

    /** Fills the four edge strips of `thickness` inside `area` in `colour`: top,
        left, bottom, right. An area narrower or lower than 1 pixel stands for the
        context's clip bounds. */
    void drawRectOutline (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, int thickness);

    /** The background of row `row` of a list in the window's palette: a selected
        row in the mid colour at double brightness, other rows alternating the
        panel colour (even rows, from 0) and the mid colour (odd rows). */
    void fillListRow (juce::Graphics& g, int row, int width, int height, bool selected);

    /** The tooltip text: centred, word-wrapped into balanced lines no wider than
        400 pixels, `font` (its typeface and style) at height 15 in `colour`. */
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour, const juce::Font& font = {});
}
