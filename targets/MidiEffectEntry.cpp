#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"

// The MIDI-effect flavour: no audio buses, hosting controls disabled.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    Zelvanto3AudioProcessor::setEditorFactory (&Zelvanto3AudioProcessorEditor::create);
    return new Zelvanto3AudioProcessor (Zelvanto3AudioProcessor::Flavour::midiEffect);
}
