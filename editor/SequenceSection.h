#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>

class Zelvanto3AudioProcessor;

/** The sequence section of the window: generate, history, loop length, key, the
    chord track, the sequence view and the eight clip slots. The window places,
    shows and hides it as a whole.

    Still an empty component: the window needs it in place, and its controls come
    with their own work.
*/
class SequenceSection  : public juce::Component
{
public:
    SequenceSection (juce::AudioProcessorValueTreeState& parameterTree, Zelvanto3AudioProcessor& processor);
    ~SequenceSection() override;

private:
    juce::AudioProcessorValueTreeState& valueTreeState;
    Zelvanto3AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequenceSection)
};
