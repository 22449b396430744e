#pragma once

#include "core/state/ParameterSet.h"
#include "tests/PassThroughProcessor.h"

/** A bare processor with the product's 116 parameters and nothing else: the
    reference for creating, saving and restoring an instance. */
class BareParameterProcessor  : public PassThroughProcessor
{
public:
    BareParameterProcessor()
    {
        ParameterSet::addAll (tree, loopModeNames, loopLengthRange);
        tree.state = juce::ValueTree ("PluginTree");
    }

    void getStateInformation (juce::MemoryBlock& destination) override
    {
        if (auto xml = tree.copyState().createXml())
            copyXmlToBinary (*xml, destination);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (auto xml = getXmlFromBinary (data, size))
            tree.replaceState (juce::ValueTree::fromXml (*xml));
    }

    juce::StringArray loopModeNames { "Loop", "Freestyle", "Trigger", "Off" };
    juce::NormalisableRange<float> loopLengthRange;
    juce::AudioProcessorValueTreeState tree { *this, nullptr };
};
