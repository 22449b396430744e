/*
 * Turns a column index into rectangles: a column starts at the area's left edge plus index times
 * columnWidth, its slider is narrowed by the inset on both sides, and its label spans the whole
 * column.
 */
#include "SliderColumns.h"

namespace SliderColumns
{
    juce::Rectangle<int> sliderInColumn (juce::Rectangle<int> area, int column, int columnWidth, int inset)
    {
        // The inset comes off twice, each step clamped at zero. Example: columnWidth 40 and inset
        // 3 give width 34, and column 2 of an area at x 10 starts at 10 + 80 + 3 = 93; columnWidth
        // 5 gives 5 - 3 = 2, then 2 - 3 clamps to 0.
        const int width = juce::jmax (juce::jmax (columnWidth - inset, 0) - inset, 0);
        return { area.getX() + column * columnWidth + inset, area.getY(), width, area.getHeight() };
    }

    juce::Rectangle<int> labelUnderColumn (juce::Rectangle<int> strip, int column, int columnWidth)
    {
        return { strip.getX() + column * columnWidth, strip.getY(), columnWidth, strip.getHeight() };
    }

    void setUpColumnLabel (juce::Component& page, juce::Label& label, const juce::String& text)
    {
        page.addAndMakeVisible (label);
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
    }
}
