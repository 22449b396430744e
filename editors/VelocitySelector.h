#pragma once

#include "ZVSelector.h"
#include "EnvelopeWrapper.h"
#include <juce_audio_processors/juce_audio_processors.h>

/** The Velocity page: the curve over the velocity range, whose weights the
    engine reads from "v.w", with "0" and "127" marking the ends of the range
    under it.
*/
class VelocitySelector  : public ZVSelector
{
public:
    explicit VelocitySelector (StateOwner& owner);
    ~VelocitySelector() override;

    void resized() override;

    juce::AudioProcessorValueTreeState& valueTreeState;
    EnvelopeWrapper envelope;              // lane "v": the weights go to "v.w"
    juce::Label minLabel, maxLabel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocitySelector)
};
