#pragma once

#include "ZVSelector.h"
#include <juce_audio_processors/juce_audio_processors.h>

/** A page of the probability panel. Still only the panel's background: its
    controls come with their own work. */
class PolySelector  : public ZVSelector
{
public:
    explicit PolySelector (juce::AudioProcessorValueTreeState& valueTreeState);
    ~PolySelector() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolySelector)
};
