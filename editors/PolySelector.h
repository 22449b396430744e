#pragma once

#include "ZVSelector.h"
#include "editor/SliderBinding.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

/** The Poly page: sixteen vertical sliders weighting how many notes sound
    together at one step, bound to "p.1" to "p.16" and labelled 1 to 16.
*/
class PolySelector  : public ZVSelector
{
public:
    explicit PolySelector (juce::AudioProcessorValueTreeState& valueTreeState);
    ~PolySelector() override;

    void resized() override;

    static constexpr int numVoices = 16;

    using SliderAttachment = SliderBinding;

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::array<juce::Slider, numVoices> polySliders;      // slider i weights i + 1 notes
    std::array<juce::Label, numVoices> polyLabels;
    std::array<std::unique_ptr<SliderAttachment>, numVoices> polyAttachments;   // go before their sliders

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PolySelector)
};
