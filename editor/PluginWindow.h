#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlaybackSection;

/** The window that shows the hosted instrument's own editor, always on top of
    the host. Its close button has the section that opened it delete it; the
    instrument keeps playing. */
class PluginWindow  : public juce::DocumentWindow
{
public:
    /** Puts `editor` in a new window, owned, sized to it, shown and placed by
        positionFor on the main display. */
    PluginWindow (PlaybackSection& owner, juce::Component* editor);

    void closeButtonPressed() override;

    /** Where the window's top-left corner goes on a display of `displayArea`:
        150 pixels up and left of the display's centre. */
    static juce::Point<int> positionFor (juce::Rectangle<int> displayArea);

    PlaybackSection& owner;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginWindow)
};
