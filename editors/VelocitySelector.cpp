#include "VelocitySelector.h"

VelocitySelector::VelocitySelector (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree)
{
    juce::ignoreUnused (valueTreeState);
}

VelocitySelector::~VelocitySelector() = default;
