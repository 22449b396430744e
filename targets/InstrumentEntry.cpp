#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"

// The instrument flavour: stereo buses, hosts one VST2 instrument.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    Zelvanto3AudioProcessor::setEditorFactory (&Zelvanto3AudioProcessorEditor::create);
    return new Zelvanto3AudioProcessor (Zelvanto3AudioProcessor::Flavour::instrument);
}
