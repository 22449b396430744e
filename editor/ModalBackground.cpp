/*
 * Fills its whole bounds with the fixed translucent fillColour.
 */
#include "ModalBackground.h"

ModalBackground::ModalBackground() = default;

void ModalBackground::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (fillColour));
}
