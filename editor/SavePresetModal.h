#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Zelvanto3AudioProcessor;

/** The "Save As" dialog. It covers the whole window, hides itself when cancelled or
    after a save, and sends the action message "preset" to its action listeners
    after a successful save.

    Still an empty component: the window needs it in place, and its fields come with
    their own work.
*/
class SavePresetModal  : public juce::Component,
                         public juce::ActionBroadcaster
{
public:
    explicit SavePresetModal (Zelvanto3AudioProcessor& processor);
    ~SavePresetModal() override;

private:
    Zelvanto3AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetModal)
};
