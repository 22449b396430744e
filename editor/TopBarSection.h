#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dark strip behind the window's top bar. It only paints. */
class TopBarSection  : public juce::Component
{
public:
    TopBarSection();

    static constexpr juce::uint32 fillColour = 0xff292929;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TopBarSection)
};
