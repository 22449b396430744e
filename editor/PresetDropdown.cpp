/*
 * Paints the preset button itself: a 2 px white outline, the button text fitted to one line with 8
 * px margins, and a small triangle near the right edge.
 */
#include "PresetDropdown.h"
#include "LayoutHelpers.h"
#include "ZV3DigitalLookAndFeel.h"

PresetDropdown::PresetDropdown() = default;

void PresetDropdown::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    LayoutHelpers::drawRectOutline (g, getLocalBounds(), juce::Colours::white, 2);

    g.setColour (juce::Colours::white);
    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, g.getCurrentFont()));
    g.drawFittedText (getButtonText(), 8, 0, w - 16, h, juce::Justification::centredLeft, 1);

    const auto middle = (float) (h / 2);
    // The tip sits a third of the way down while the button is toggled on, so the arrow points up;
    // otherwise it sits two thirds down and points down.
    const auto tip = (float) h * (getToggleState() ? 0.333f : 0.666f);

    juce::Path arrow;
    arrow.addTriangle ((float) (w - 20), middle, (float) (w - 10), middle, (float) (w - 15), tip);
    g.fillPath (arrow);
}
