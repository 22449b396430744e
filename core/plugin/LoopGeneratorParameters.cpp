#include "LoopGeneratorParameters.h"

LoopGeneratorParameters::LoopGeneratorParameters (juce::AudioProcessorValueTreeState& treeToUse, LoopGenerator& generator)
    : valueTreeState (treeToUse),
      loopGenerator (generator)
{
}

LoopGeneratorParameters::~LoopGeneratorParameters()
{
    detachFromParameters();
}

void LoopGeneratorParameters::attachToParameters()
{
    if (attached)
        return;

    for (const auto* id : { &loopLengthId, &controllerOnlyId })
    {
        valueTreeState.addParameterListener (*id, this);

        if (auto* value = valueTreeState.getRawParameterValue (*id))
            parameterChanged (*id, value->load());
    }

    attached = true;
}

void LoopGeneratorParameters::detachFromParameters()
{
    if (! attached)
        return;

    valueTreeState.removeParameterListener (loopLengthId, this);
    valueTreeState.removeParameterListener (controllerOnlyId, this);
    attached = false;
}

void LoopGeneratorParameters::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Automation calls this on the audio thread: ids made in advance are
    // compared, so nothing is allocated here.
    if (parameterID == loopLengthId)
        loopGenerator.setLoopLengthBeats ((int) newValue);
    else if (parameterID == controllerOnlyId)
        loopGenerator.setControllerOnly (juce::roundToInt (newValue) != 0);
}
