/*
 * Keeps a combo box and a parameter in step both ways. The ParameterBinding passes each new
 * parameter value to setValue, which selects the matching item. A user's selection goes back
 * through comboBoxChanged as one complete gesture. ignoreCallbacks keeps the selection setValue
 * makes from being sent back as a user change.
 */
#include "ComboBoxBinding.h"

ComboBoxBinding::ComboBoxBinding (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::ComboBox& c)
    : ComboBoxBinding (*state.getParameter (parameterID), c, state.undoManager)
{
}

ComboBoxBinding::ComboBoxBinding (juce::RangedAudioParameter& p, juce::ComboBox& c, juce::UndoManager* undoManager)
    : comboBox (c),
      parameter (p),
      binding (p, [this] (float f) { setValue (f); }, undoManager)
{
    binding.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxBinding::~ComboBoxBinding()
{
    comboBox.removeListener (this);
}

void ComboBoxBinding::setValue (float newValue)
{
    // The parameter's 0 to 1 position is scaled to the item range and rounded: with 5 items, 0.5
    // gives 0.5 × 4 = 2, the third item.
    const auto index = juce::roundToInt (parameter.convertTo0to1 (newValue) * (float) (comboBox.getNumItems() - 1));
    if (index == comboBox.getSelectedItemIndex())
        return;

    // The notification is synchronous, so comboBoxChanged runs inside this scope, sees the flag
    // and writes nothing back.
    const juce::ScopedValueSetter<bool> settingValue (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxBinding::comboBoxChanged (juce::ComboBox*)
{
    if (ignoreCallbacks)
        return;

    const auto numItems = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();
    // Item i of n maps to i / (n - 1): the fourth of five gives 3 / 4 = 0.75. One item or none
    // gives 0, with no division by zero.
    const auto normalised = numItems > 1 ? selected / (float) (numItems - 1) : 0.0f;
    binding.setValueAsCompleteGesture (parameter.convertFrom0to1 (normalised));
}
