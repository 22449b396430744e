#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The translucent black layer that dims the window behind the preset browser and
    the side menu. It only paints. */
class ModalBackground  : public juce::Component
{
public:
    ModalBackground();

    static constexpr juce::uint32 fillColour = 0x88000000;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalBackground)
};
