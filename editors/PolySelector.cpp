#include "PolySelector.h"

PolySelector::PolySelector (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree)
{
    juce::ignoreUnused (valueTreeState);
}

PolySelector::~PolySelector() = default;
