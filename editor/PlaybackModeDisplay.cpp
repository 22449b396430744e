/*
 * Draws a right-pointing triangle and a square of equal height, inset 4 pixels top and bottom;
 * `playing` decides which one is lit.
 */
#include "PlaybackModeDisplay.h"

PlaybackModeDisplay::PlaybackModeDisplay() = default;

void PlaybackModeDisplay::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const auto side = (float) (h - 8);
    const auto triangleWidth = side * 0.86602540378f;   // equilateral, pointing right

    juce::Path triangle;
    triangle.addTriangle (0.0f, 4.0f, triangleWidth, (float) (h / 2), 0.0f, (float) (h - 4));

    g.setColour (playing ? juce::Colour (playingColour) : juce::Colour (unlitColour));
    g.fillPath (triangle);

    g.setColour (playing ? juce::Colour (unlitColour) : juce::Colours::white);
    // The square starts 4 pixels right of the triangle's tip; while stopped it is white and the
    // triangle unlit.
    g.fillRect (juce::Rectangle<float> (triangleWidth + 4.0f, 4.0f, side, side));
}
