#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The title bar of one section of the window: the title on the look-and-feel's
    background, between two thin lines in the section's accent colour. The colours
    come from the ZV3DigitalLookAndFeel in effect when it paints, so giving the
    header its section's look-and-feel gives it the section's colour. */
class SectionHeader  : public juce::Component
{
public:
    SectionHeader();

    void paint (juce::Graphics& g) override;

    /** Height of the accent lines at the top and bottom edge. */
    static constexpr int lineThickness = 2;

    juce::String title { "TEXT" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionHeader)
};
