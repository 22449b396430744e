#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Zelvanto3AudioProcessor;
class PlaybackSection;

/** The preset browser that drops down under the top bar. The window adds it hidden
    and always on top, gives it its bounds and shows and hides it.

    Still an empty component: the window needs it in place, and its lists come with
    their own work.
*/
class PresetBrowser  : public juce::Component
{
public:
    PresetBrowser (Zelvanto3AudioProcessor& processor, PlaybackSection& playbackSection);
    ~PresetBrowser() override;

    /** The window shows the browser as an opaque panel, so it must cover its area. */
    void paint (juce::Graphics& g) override;

private:
    Zelvanto3AudioProcessor& processor;
    PlaybackSection& playbackSection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
