#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One short coloured message of the toast stack.

    A toast stays until the user presses its "DISMISS" area at the right; the press
    sends a change message, and the stack that owns the toast then removes it.
*/
class Toast  : public juce::Component,
               public juce::ChangeBroadcaster
{
public:
    enum Type
    {
        error = 0,     // red
        success = 1    // green; any other value is neutral grey
    };

    /** `notificationId` is the id of the instance's message it shows (see
        Notifications), 0 for none. */
    Toast (const juce::String& message, int type, juce::uint32 notificationId = 0);

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** The fill colour of a toast of this type. */
    static juce::Colour getColourForType (int type);

    /** The least height of a toast: one line of text with its margins. */
    static constexpr int minimumHeight = 50;

    /** The height a toast `width` pixels wide needs to show its whole message,
        broken over as many lines as it takes (at least minimumHeight). */
    int getHeightNeeded (int width) const;

    /** The least width of the dismiss area measured from the right edge. */
    static constexpr int dismissAreaWidth = 70;

    /** Width of the dismiss area measured from the right edge: a press right of
        width minus this dismisses the toast. At least dismissAreaWidth, and wide
        enough for the word "DISMISS" in the typeface in use with a margin of
        10 pixels on its right. */
    int getDismissAreaWidth() const;

    /** The font of the word "DISMISS", in the typeface the toast draws with. */
    juce::Font getDismissFont() const;

    const juce::String message;
    const int type;
    const juce::uint32 notificationId;

private:
    /** The message laid out in lines inside a text area `textWidth` wide,
        starting at (0, 0). */
    juce::GlyphArrangement layOutMessage (float textWidth) const;
    juce::Font getMessageFont() const;
    int getTextWidth (int width) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toast)
};
