#include "PlaybackSection.h"
#include "core/Zelvanto3AudioProcessor.h"

PlaybackSection::PlaybackSection (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& p)
    : valueTreeState (parameterTree), processor (p)
{
}

PlaybackSection::~PlaybackSection() = default;
