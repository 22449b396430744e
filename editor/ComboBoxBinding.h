#pragma once

#include "ParameterBinding.h"

/** A combo box bound to a parameter, as juce::ComboBoxParameterAttachment
    binds it (item i of n stands for i / (n - 1)), but following automation
    through a ParameterBinding: nothing on the host's audio thread locks or
    posts. */
class ComboBoxBinding  : private juce::ComboBox::Listener
{
public:
    ComboBoxBinding (juce::RangedAudioParameter& parameter, juce::ComboBox& comboBox, juce::UndoManager* undoManager = nullptr);
    ComboBoxBinding (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::ComboBox& comboBox);
    ~ComboBoxBinding() override;

    ParameterBinding& getBinding() noexcept   { return binding; }

private:
    void setValue (float newValue);
    void comboBoxChanged (juce::ComboBox*) override;

    juce::ComboBox& comboBox;
    juce::RangedAudioParameter& parameter;
    ParameterBinding binding;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE (ComboBoxBinding)
};
