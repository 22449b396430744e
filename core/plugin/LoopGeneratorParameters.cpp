/*
 * Carries moves of the loop-length and controller-only parameters into the LoopGenerator, either
 * by place through the IndexedParameterListener or by id through parameterChanged. Both paths end
 * in parameterMoved, which picks the setter from the place.
 */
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
    if (parameterListener.isAttached())
        return;

    parameterListener.attach (parameterIds);
    // Without this the generator would keep its own values until each parameter next moves.
    parameterListener.sendCurrentValues();
}

void LoopGeneratorParameters::detachFromParameters()
{
    parameterListener.detach();
}

void LoopGeneratorParameters::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = parameterIds.indexOf (parameterID);

    if (index >= 0)
        parameterMoved (index, newValue);
}

void LoopGeneratorParameters::parameterMoved (int index, float newValue)
{
    if (index == loopLengthIndex)
        loopGenerator.setLoopLengthBeats ((int) newValue);
    else if (index == controllerOnlyIndex)
        loopGenerator.setControllerOnly (juce::roundToInt (newValue) != 0);
}
