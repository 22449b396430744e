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

juce::Font Toast::getMessageFont() const
{
    return ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (18.0f));
}

int Toast::getTextWidth (int width) const
{
    // The message keeps out of the dismiss area, with a gap of 5 pixels.
    return juce::jmax (0, width - getDismissAreaWidth() - 10);
}

juce::GlyphArrangement Toast::layOutMessage (float textWidth) const
{
    // Broken at blanks, and inside a word (a path to open by hand) when the
    // word alone is wider than the line: nothing of the message is left out.
    juce::GlyphArrangement lines;
    lines.addJustifiedText (getMessageFont(), message, 0.0f, 0.0f, juce::jmax (1.0f, textWidth),
                            juce::Justification::left);
    return lines;
}

int Toast::getHeightNeeded (int width) const
{
    const auto textHeight = layOutMessage ((float) getTextWidth (width)).getBoundingBox (0, -1, true).getHeight();
    return juce::jmax (minimumHeight, (int) std::ceil (textHeight) + 10);
}

void Toast::paint (juce::Graphics& g)
{
    g.setColour (getColourForType (type));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);

    g.setColour (juce::Colours::white);

    // The lines are centred in the height between the margins of 5 pixels,
    // or start at the top margin when the toast is shorter than they need.
    const auto dismissArea = getDismissAreaWidth();
    auto lines = layOutMessage ((float) getTextWidth (getWidth()));
    const auto textHeight = lines.getBoundingBox (0, -1, true).getHeight();
    const auto top = 5.0f + juce::jmax (0.0f, ((float) getHeight() - 10.0f - textHeight) / 2.0f);
    lines.moveRangeOfGlyphs (0, -1, 5.0f, top - lines.getBoundingBox (0, -1, true).getY());
    lines.draw (g);

    g.setFont (getDismissFont());
    g.drawText ("DISMISS", juce::Rectangle<int> (getWidth() - dismissArea, 0, dismissArea - 10, getHeight()),
                juce::Justification::centred, false);
}
