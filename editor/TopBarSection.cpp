#include "TopBarSection.h"

TopBarSection::TopBarSection() = default;

void TopBarSection::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));
}

void TopBarSection::resized()
{
    // Nothing to place: the top bar's controls are the window's own children.
}
