#include "core/Zelvanto3AudioProcessor.h"

// The instrument flavour: stereo buses, hosts one VST2 instrument.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Zelvanto3AudioProcessor (Zelvanto3AudioProcessor::Flavour::instrument);
}
