#include "PresetBrowser.h"
#include "PlaybackSection.h"
#include "core/Zelvanto3AudioProcessor.h"

PresetBrowser::PresetBrowser (Zelvanto3AudioProcessor& p, PlaybackSection& section)
    : processor (p), playbackSection (section)
{
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff252525));
}
