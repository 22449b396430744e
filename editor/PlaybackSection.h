#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class Zelvanto3AudioProcessor;

/** The playback section of the window: mode, swing, gain, macros, thru, CC only,
    the hosted instrument's button and the level meter. The window places it at
    500 x 100 pixels under its title bar.

    Still an empty component: the window needs it in place, and its controls come
    with their own work.
*/
class PlaybackSection  : public juce::Component
{
public:
    PlaybackSection (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& processor);
    ~PlaybackSection() override;

    static constexpr int sectionWidth = 500;
    static constexpr int sectionHeight = 100;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    Zelvanto3AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackSection)
};
