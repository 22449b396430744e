#include "TextButtonDifferent.h"
#include "LayoutHelpers.h"
#include "ZV3DigitalLookAndFeel.h"

TextButtonDifferent::TextButtonDifferent() = default;

void TextButtonDifferent::paint (juce::Graphics& g)
{
    setButtonText (getToggleState() ? onText : offText);

    // The background of an enabled, untoggled button not under the mouse,
    // whatever this one's state is.
    juce::Colour background (0xff1d1d1d), outline (juce::Colours::white);

    if (const auto* style = dynamic_cast<ZV3DigitalLookAndFeel*> (&getLookAndFeel()))
    {
        background = style->backgroundColour;
        outline = style->foregroundColour;
    }

    g.fillAll (background);
    LayoutHelpers::drawRectOutline (g, getLocalBounds(), outline, 2);

    getLookAndFeel().drawButtonText (g, *this, false, false);
}
