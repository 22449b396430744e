#include "NoteSelector.h"

NoteSelector::NoteSelector (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree)
{
    juce::ignoreUnused (valueTreeState);
}

NoteSelector::~NoteSelector() = default;
