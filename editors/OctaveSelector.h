#pragma once

#include "ZVSelector.h"
#include "editor/SliderBinding.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

/** The Octave page: ten vertical sliders weighting the octave a generated note
    is placed in, bound to "o.0" to "o.9" and labelled -2 to 7 as musicians
    count octaves.

    The columns are a twelfth of the whole page wide, so the ten of them fill
    about five sixths of it from the left and the rest stays empty.
*/
class OctaveSelector  : public ZVSelector
{
public:
    explicit OctaveSelector (juce::AudioProcessorValueTreeState& valueTreeState);
    ~OctaveSelector() override;

    void resized() override;

    static constexpr int numOctaves = 10;

    /** The label under octave slider i: its octave as musicians count it. */
    static juce::String octaveName (int i)   { return juce::String (i - 2); }

    using SliderAttachment = SliderBinding;

    std::array<juce::Slider, numOctaves> octaveSliders;
    std::array<juce::Label, numOctaves> octaveLabels;
    std::array<std::unique_ptr<SliderAttachment>, numOctaves> octaveAttachments;   // go before their sliders
    juce::AudioProcessorValueTreeState& valueTreeState;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OctaveSelector)
};
