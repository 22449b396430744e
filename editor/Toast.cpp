#include "Toast.h"
#include "ZV3DigitalLookAndFeel.h"

Toast::Toast (const juce::String& messageToShow, int typeOfToast, juce::uint32 idOfNotification)
    : message (messageToShow),
      type (typeOfToast),
      notificationId (idOfNotification)
{
    // A press on a message (or its "DISMISS") leaves the keyboard focus where
    // it was; otherwise the window hands it to its first control that takes keys.
    setMouseClickGrabsKeyboardFocus (false);
}

juce::Font Toast::getDismissFont() const
{
    return ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (20.0f));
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

int Toast::getDismissAreaWidth() const
{
    // Measured, not assumed: with the embedded typeface the word needs more than
    // the 60 pixels a fixed box would give it.
    const auto wordWidth = (int) std::ceil (getDismissFont().getStringWidthFloat ("DISMISS"));
    return juce::jmax (dismissAreaWidth, juce::jmax (60, wordWidth + 4) + 10);
}

void Toast::mouseDown (const juce::MouseEvent& event)
{
    // The whole strip from the dismiss area to the right edge dismisses,
    // including the 10 pixels right of the drawn "DISMISS".
    if (juce::roundToInt (event.position.x) > getWidth() - getDismissAreaWidth())
        sendChangeMessage();
}

void Toast::paint (juce::Graphics& g)
{
    g.setColour (getColourForType (type));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);

    g.setColour (juce::Colours::white);

    // The message keeps out of the dismiss area, with a gap of 5 pixels.
    const auto dismissArea = getDismissAreaWidth();
    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (18.0f)));
    const auto textArea = juce::Rectangle<int> (5, 5, juce::jmax (0, getWidth() - dismissArea - 10),
                                                juce::jmax (0, getHeight() - 10));
    // A message too long for one line (a path to open by hand) goes on over a
    // second line rather than losing its end.
    g.drawFittedText (message, textArea, juce::Justification::centredLeft, maxMessageLines, 1.0f);

    g.setFont (getDismissFont());
    g.drawText ("DISMISS", juce::Rectangle<int> (getWidth() - dismissArea, 0, dismissArea - 10, getHeight()),
                juce::Justification::centred, false);
}
