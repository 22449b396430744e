#include "Toast.h"

Toast::Toast (const juce::String& messageToShow, int typeOfToast)
    : message (messageToShow),
      type (typeOfToast)
{
}

juce::Colour Toast::getColourForType (int typeOfToast)
{
    switch (typeOfToast)
    {
        case success: return juce::Colour (0xff2bbc6a);
        case error:   return juce::Colour (0xffbc2c2c);
        default:      return juce::Colour (0xff424242);
    }
}

void Toast::mouseDown (const juce::MouseEvent& event)
{
    // The whole strip from width - 70 to the right edge dismisses, including the
    // 10 pixels right of the drawn "DISMISS" text.
    if (juce::roundToInt (event.position.x) > getWidth() - dismissAreaWidth)
        sendChangeMessage();
}

void Toast::paint (juce::Graphics& g)
{
    g.setColour (getColourForType (type));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);

    g.setColour (juce::Colours::white);

    g.setFont (18.0f);
    const auto textArea = juce::Rectangle<int> (5, 5, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight() - 10));
    g.drawText (message, textArea, juce::Justification::left, true);

    g.setFont (20.0f);
    g.drawText ("DISMISS", juce::Rectangle<int> (getWidth() - dismissAreaWidth, 0, 60, getHeight()),
                juce::Justification::centred, true);
}
