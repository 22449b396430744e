/*
 * Binds a slider to a parameter in both directions, like a slider attachment. Parameter changes
 * arrive through the ParameterBinding callback at setValue. Slider changes arrive at
 * sliderValueChanged and go to the parameter, with drags bracketed as gestures.
 */
#include "SliderBinding.h"

// The ID must name a parameter of the tree, since the lookup is dereferenced; the tree's undo
// manager is passed on.
SliderBinding::SliderBinding (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& s)
    : SliderBinding (*state.getParameter (parameterID), s, state.undoManager)
{
}

SliderBinding::SliderBinding (juce::RangedAudioParameter& parameter, juce::Slider& s, juce::UndoManager* undoManager)
    : slider (s),
      binding (parameter, [this] (float f) { setValue (f); }, undoManager)
{
    // Typed text is parsed by the parameter into 0 to 1 and then mapped to the slider's real
    // value, and values are shown as the parameter's own text.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    { return (double) parameter.convertFrom0to1 (parameter.getValueForText (text)); };
    slider.textFromValueFunction = [&parameter] (double value)
    { return parameter.getText (parameter.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The slider's range keeps the parameter's own mapping (skew, snapping),
    // applied to whatever start and end the slider is given.
    const auto range = parameter.getNormalisableRange();
    const auto within = [range] (double start, double end)
    {
        auto r = range;
        r.start = (float) start;
        r.end = (float) end;
        return r;
    };

    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [within] (double start, double end, double normalised) { return (double) within (start, end).convertFrom0to1 ((float) normalised); },
        [within] (double start, double end, double mapped)     { return (double) within (start, end).convertTo0to1 ((float) mapped); },
        [within] (double start, double end, double mapped)     { return (double) within (start, end).snapToLegalValue ((float) mapped); } };
    // The lambda constructor leaves interval and skew at their defaults, so the parameter's values
    // are copied over.
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The current value is pushed before the listener is added, so setting the initial value is
    // not written back to the parameter.
    binding.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

SliderBinding::~SliderBinding()
{
    slider.removeListener (this);
}

void SliderBinding::setValue (float newValue)
{
    // The notification is synchronous, so sliderValueChanged runs while the flag is still set and
    // the value is not sent back to the parameter; the setter restores the flag on return.
    const juce::ScopedValueSetter<bool> settingValue (ignoreCallbacks, true);
    slider.setValue (newValue, juce::sendNotificationSync);
}

void SliderBinding::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        binding.setValueAsPartOfGesture ((float) slider.getValue());
}
