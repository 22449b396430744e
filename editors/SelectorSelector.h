#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class Zelvanto3AudioProcessor;

/** The tabbed panel of probability editors at the bottom of the window.

    Still an empty component: the window needs it in place, and its editors come
    with their own work.
*/
class SelectorSelector  : public juce::Component
{
public:
    SelectorSelector (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& processor);
    ~SelectorSelector() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    Zelvanto3AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorSelector)
};
