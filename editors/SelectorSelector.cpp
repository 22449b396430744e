#include "SelectorSelector.h"
#include "core/Zelvanto3AudioProcessor.h"

SelectorSelector::SelectorSelector (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& p)
    : valueTreeState (parameterTree), processor (p)
{
}

SelectorSelector::~SelectorSelector() = default;
