#include "ZVSelector.h"
#include "editor/LayoutHelpers.h"
#include "editor/ZV3DigitalLookAndFeel.h"

ZVSelector::ZVSelector() = default;
ZVSelector::~ZVSelector() = default;

void ZVSelector::computeAreas()
{
    const int w = juce::jmax (getWidth() - 20, 0);
    const int h = juce::jmax (getHeight() - 20, 0);

    innerArea = { 10, 10, w, h };

    // The upper area takes off h x (1 - 0.85) with the factor rounded to single
    // precision; the strip starts at h x 0.85 worked out in single precision.
    // The two roundings differ, which is why they overlap by a pixel.
    const float upperCut = 1.0f - 0.85f;
    upperArea = { 10, 10, w, h - (int) ((double) h * (double) upperCut) };

    const int b = (int) ((float) h * 0.85f);
    bottomStrip = { 10, 10 + b, w, juce::jmax (h - b, 0) };
}

void ZVSelector::resized()
{
    computeAreas();
}

void ZVSelector::paint (juce::Graphics& g)
{
    auto& lookAndFeel = getLookAndFeel();
    auto* palette = dynamic_cast<ZV3DigitalLookAndFeel*> (&lookAndFeel);
    const auto background = palette != nullptr ? palette->backgroundColour : juce::Colour (0xff1d1d1d);
    const auto accent = palette != nullptr ? palette->foregroundColour : juce::Colour (0xff00dc96);

    g.fillAll (background);
    LayoutHelpers::drawRectOutline (g, getLocalBounds(), accent, 2);
}
