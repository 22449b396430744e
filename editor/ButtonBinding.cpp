/*
 * Keeps a toggle button and a parameter in step through a ParameterBinding. Parameter changes set
 * the toggle state, and clicks write 1 or 0 as one complete gesture.
 */
#include "ButtonBinding.h"

ButtonBinding::ButtonBinding (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& b)
    : ButtonBinding (*state.getParameter (parameterID), b, state.undoManager)
{
}

ButtonBinding::ButtonBinding (juce::RangedAudioParameter& parameter, juce::Button& b, juce::UndoManager* undoManager)
    : button (b),
      binding (parameter, [this] (float f) { setValue (f); }, undoManager)
{
    // Sets the button before the listener is added, so this first update is not sent back as a
    // click.
    binding.sendInitialUpdate();
    button.addListener (this);
}

ButtonBinding::~ButtonBinding()
{
    button.removeListener (this);
}

void ButtonBinding::setValue (float newValue)
{
    // The synchronous notification calls buttonClicked at once; the flag stops that call from
    // writing the value back.
    const juce::ScopedValueSetter<bool> settingValue (ignoreCallbacks, true);
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonBinding::buttonClicked (juce::Button*)
{
    if (! ignoreCallbacks)
        binding.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
