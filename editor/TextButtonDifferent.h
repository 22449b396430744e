#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggling text button that shows its state by its text alone ("16th" or
    "8th" for the swing grid): both states stand on the same outlined background,
    never the filled look of a toggled button. The owner sets the two texts. */
class TextButtonDifferent  : public juce::TextButton
{
public:
    TextButtonDifferent();

    void paint (juce::Graphics& g) override;

    juce::String onText, offText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextButtonDifferent)
};
