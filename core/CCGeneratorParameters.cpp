/*
 * Ties one CC lane to its share of the plugin state: four automatable parameters, whose ids are
 * the lane id plus a fixed suffix, and two state-tree properties, one for the weight list and one
 * for the CC number. attachToParameters registers this object as a listener for all of them and
 * pushes the current parameter values into the lane. After that, automation and tree edits reach
 * the lane through the two callbacks. Detaching, which the destructor also does, removes every
 * listener again.
 */
#include "CCGeneratorParameters.h"
#include "UntrustedInput.h"
#include "engine/WeightedPick.h"

namespace
{
    // The order matters: parameterChanged maps index 0 to chance, 1 to glide chance, 2 to default
    // value and 3 to glide-from-default, so with lane id "cc1" the ids are "cc1.c", "cc1.g",
    // "cc1.d" and "cc1.de".
    const char* const parameterSuffixes[] { ".c", ".g", ".d", ".de" };
}

CCGeneratorParameters::CCGeneratorParameters (juce::AudioProcessorValueTreeState& treeToUse, CCGenerator& laneToFollow,
                                              const juce::String& laneIdToUse)
    : valueTreeState (treeToUse),
      lane (laneToFollow),
      laneId (laneIdToUse),
      weightsKey (laneIdToUse + ".w"),
      ccNumberKey (laneIdToUse + ".cc")
{
    for (size_t i = 0; i < parameterIds.size(); ++i)
        parameterIds[i] = laneId + parameterSuffixes[i];
}

CCGeneratorParameters::~CCGeneratorParameters()
{
    detachFromParameters();
}

void CCGeneratorParameters::attachToParameters()
{
    // A second attach returns here, so no listener is registered twice.
    if (attached)
        return;

    for (const auto& id : parameterIds)
    {
        valueTreeState.addParameterListener (id, this);

        // Pushes the value each parameter holds now, so the lane matches the parameters from
        // attach on; an id missing from the tree gives null and is skipped.
        if (auto* value = valueTreeState.getRawParameterValue (id))
            parameterChanged (id, value->load());
    }

    // Only property changes reach the lane this way; the weights and CC number already in the tree
    // are not pushed at attach.
    valueTreeState.state.addListener (this);
    attached = true;
}

void CCGeneratorParameters::detachFromParameters()
{
    // Detaching without having attached does nothing, which lets the destructor call this
    // unconditionally.
    if (! attached)
        return;

    for (const auto& id : parameterIds)
        valueTreeState.removeParameterListener (id, this);

    valueTreeState.state.removeListener (this);
    attached = false;
}

//==============================================================================
void CCGeneratorParameters::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Automation calls this on the audio thread: whole ids made in advance are
    // compared, so nothing is allocated here.
    if (parameterID == parameterIds[0])
        lane.setChance (WeightTable::toWeight (newValue));
    else if (parameterID == parameterIds[1])
        lane.setGlideChance (WeightTable::toWeight (newValue));
    else if (parameterID == parameterIds[2])
        lane.setDefaultValue (WeightTable::toWeight (newValue));
    else if (parameterID == parameterIds[3])
        lane.setGlideFromDefault (newValue != 0.0f);
}

void CCGeneratorParameters::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The tree that changed: the state tree, or a restored tree on its way in.
    const auto& state = tree;

    if (property == weightsKey)
    {
        // A fresh distribution each time, so nothing from the previous weight list carries over.
        ValueDistribution newDistribution;
        newDistribution.setWeights (UntrustedInput::readWeightList (state.getProperty (weightsKey).toString()));
        lane.setDistribution (newDistribution);
    }
    else if (property == ccNumberKey)
    {
        lane.ccNumber = WeightTable::integerOf (state.getProperty (ccNumberKey));
    }
}
