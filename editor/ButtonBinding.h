#pragma once

#include "ParameterBinding.h"

/** A toggle button bound to a parameter, as juce::ButtonParameterAttachment
    binds it (on from 0.5 up), but following automation through a
    ParameterBinding: nothing on the host's audio thread locks or posts. */
class ButtonBinding  : private juce::Button::Listener
{
public:
    ButtonBinding (juce::RangedAudioParameter& parameter, juce::Button& button, juce::UndoManager* undoManager = nullptr);
    ButtonBinding (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& button);
    ~ButtonBinding() override;

    ParameterBinding& getBinding() noexcept   { return binding; }

private:
    void setValue (float newValue);
    void buttonClicked (juce::Button*) override;

    juce::Button& button;
    ParameterBinding binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ButtonBinding)
};
