#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The play and stop symbols of the top bar: a green triangle while the host plays,
    a white square while it is stopped. */
class PlaybackModeDisplay  : public juce::Component
{
public:
    PlaybackModeDisplay();

    void paint (juce::Graphics& g) override;

    static constexpr juce::uint32 playingColour = 0xff1fdd00;
    static constexpr juce::uint32 unlitColour = 0xff383838;

    /** The host is playing. Set by the window's timer, which repaints on a change. */
    bool playing = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaybackModeDisplay)
};
