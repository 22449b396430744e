/*
 * Paints a section header from whichever ZV3DigitalLookAndFeel is in effect, so the colours follow
 * the component's look-and-feel.
 */
#include "SectionHeader.h"
#include "ZV3DigitalLookAndFeel.h"

SectionHeader::SectionHeader() = default;

void SectionHeader::paint (juce::Graphics& g)
{
    juce::Colour accent, background;

    if (auto* lf = dynamic_cast<ZV3DigitalLookAndFeel*> (&getLookAndFeel()))
    {
        accent = lf->foregroundColour;
        background = lf->backgroundColour;
    }
    else
    {
        // Without that look-and-feel, a default-constructed one supplies its default palette.
        const ZV3DigitalLookAndFeel palette;
        accent = palette.foregroundColour;
        background = palette.backgroundColour;
    }

    const int w = getWidth(), h = getHeight();

    g.fillAll (background);

    g.setColour (juce::Colours::white);
    // The font is 80% of the header's height, for example 16 for a 20 px header.
    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (0.8f * (float) h)));
    g.drawText (title, 0, 0, w, h, juce::Justification::centredLeft, true);

    g.setColour (accent);
    g.fillRect (0, 0, w, lineThickness);
    g.fillRect (0, h - lineThickness, w, lineThickness);
}
