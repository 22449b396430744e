/*
 * Draws the look-and-feel's button background in black for the current hover and press state, then
 * the image button's picture on top of it.
 */
#include "ImageButtonBorder.h"

ImageButtonBorder::ImageButtonBorder() = default;

void ImageButtonBorder::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    getLookAndFeel().drawButtonBackground (g, *this, juce::Colours::black,
                                           shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    juce::ImageButton::paintButton (g, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
