#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Zelvanto3AudioProcessor;

/** One of the eight macro knobs. A right click does not move it: it offers "Map"
    (the next parameter moved in the hosted instrument becomes the macro's
    target) while the macro is unmapped, otherwise "Unmap". */
class MacroSlider  : public juce::Slider
{
public:
    MacroSlider (Zelvanto3AudioProcessor& processor, int macroIndex);

    void mouseDown (const juce::MouseEvent& e) override;

    static constexpr int mapItemId = 1;
    static constexpr int unmapItemId = 2;

    Zelvanto3AudioProcessor& processor;
    const int macroIndex;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroSlider)
};
