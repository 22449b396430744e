#include "OctaveSelector.h"

OctaveSelector::OctaveSelector (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree)
{
    juce::ignoreUnused (valueTreeState);
}

OctaveSelector::~OctaveSelector() = default;
