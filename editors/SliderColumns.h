#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The column layout shared by the pages that are rows of vertical sliders
    (octave, polyphony, length): equal columns from the left edge of an area,
    each slider narrowed by a few pixels on both sides so neighbours do not
    touch, and a label under each column.
*/
namespace SliderColumns
{
    /** Column `column` of `area`, `columnWidth` wide and as high as the area,
        narrowed by `inset` on both sides; a column too narrow for that gets no
        width at all, never a negative one. */
    juce::Rectangle<int> sliderInColumn (juce::Rectangle<int> area, int column, int columnWidth, int inset);

    /** Column `column` of `strip`, `columnWidth` wide and as high as the strip. */
    juce::Rectangle<int> labelUnderColumn (juce::Rectangle<int> strip, int column, int columnWidth);

    /** Makes `label` a visible child of `page` with `text`, centred, in white. */
    void setUpColumnLabel (juce::Component& page, juce::Label& label, const juce::String& text);
}
