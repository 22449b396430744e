#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An image button inside the look-and-feel's button frame: the frame first, the
    picture over it. */
class ImageButtonBorder  : public juce::ImageButton
{
public:
    ImageButtonBorder();

    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButtonBorder)
};
