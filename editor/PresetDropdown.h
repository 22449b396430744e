#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The top-bar button that shows the current preset's name and opens the preset
    browser. Drawn as a white outline with the name and an arrow that points up
    while the button is toggled on (the browser is open) and down otherwise. */
class PresetDropdown  : public juce::TextButton
{
public:
    PresetDropdown();

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDropdown)
};
