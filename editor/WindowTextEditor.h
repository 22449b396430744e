#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text editor that sets its text in the typeface of the window it lies in.

    The framework's text editor keeps a font of its own, which no look-and-feel
    method supplies: a plain font, whose typeface comes from the process's
    default look-and-feel, which the window never sets. This one takes the
    typeface of its own look-and-feel whenever that can have changed (a new
    look-and-feel, a new parent), keeping the size of its font.
*/
class WindowTextEditor  : public juce::TextEditor
{
public:
    WindowTextEditor();
    ~WindowTextEditor() override;

    void lookAndFeelChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowTextEditor)
};
