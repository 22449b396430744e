#include "LengthSelector.h"

LengthSelector::LengthSelector (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree)
{
    juce::ignoreUnused (valueTreeState);
}

LengthSelector::~LengthSelector() = default;
