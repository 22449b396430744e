#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button that is on only while it is held: a press (with any mouse button)
    turns it on and the release, wherever it happens, turns it off, each with one
    click and one state notification. A button attachment on it therefore writes 1
    while it is held and 0 after release. */
class MomentaryButton  : public juce::TextButton
{
public:
    MomentaryButton();

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MomentaryButton)
};
