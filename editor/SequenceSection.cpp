/*
 * Constructs the empty sequence section, keeping references to the parameter tree and processor.
 */
#include "SequenceSection.h"
#include "core/Zelvanto3AudioProcessor.h"

SequenceSection::SequenceSection (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& p)
    : valueTreeState (parameterTree), processor (p)
{
}

SequenceSection::~SequenceSection() = default;
