#include "core/Zelvanto3AudioProcessor.h"

// The MIDI-effect flavour: no audio buses, hosting controls disabled.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Zelvanto3AudioProcessor (Zelvanto3AudioProcessor::Flavour::midiEffect);
}
