#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The sequence view's play-head: a line one pixel wide filled with `colour`.
    A child of its own, so moving it repaints two narrow strips, never the
    notes. It lets every mouse event through to the view. */
class FollowerLine  : public juce::Component
{
public:
    FollowerLine();

    void paint (juce::Graphics& g) override;
    void resized() override {}

    juce::Colour colour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FollowerLine)
};
