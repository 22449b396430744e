#pragma once

#include "ParameterBinding.h"

/** A slider bound to a parameter, as juce::SliderParameterAttachment binds
    it (range, texts, double-click default, gestures while dragging), but
    following automation through a ParameterBinding: nothing on the host's
    audio thread locks or posts. */
class SliderBinding  : private juce::Slider::Listener
{
public:
    SliderBinding (juce::RangedAudioParameter& parameter, juce::Slider& slider, juce::UndoManager* undoManager = nullptr);
    SliderBinding (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& slider);
    ~SliderBinding() override;

    ParameterBinding& getBinding() noexcept   { return binding; }

private:
    void setValue (float newValue);
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override   { binding.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override     { binding.endGesture(); }

    juce::Slider& slider;
    ParameterBinding binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (SliderBinding)
};
