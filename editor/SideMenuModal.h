#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Zelvanto3AudioProcessor;

/** The settings side menu at the right edge of the window. It broadcasts a change
    message after a display setting changed, and may click the window's gear button
    itself to close.

    Still an empty component: the window needs it in place, and its settings come
    with their own work.
*/
class SideMenuModal  : public juce::Component,
                       public juce::ChangeBroadcaster
{
public:
    SideMenuModal (Zelvanto3AudioProcessor& processor, juce::Button* sideMenuButton);
    ~SideMenuModal() override;

    static constexpr int menuWidth = 280;

private:
    Zelvanto3AudioProcessor& processor;
    juce::Button* sideMenuButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideMenuModal)
};
