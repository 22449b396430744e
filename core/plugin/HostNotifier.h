#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Makes the host notice changes that live in state properties rather than in
    parameters (curves, chords, loops, clip slots): one second after the last
    change of a watched key it moves the parameter "internalupdater", which the
    host sees as an edit and saves again.
*/
class HostNotifier  : public juce::ValueTree::Listener,
                      public juce::Timer
{
public:
    explicit HostNotifier (juce::AudioProcessorValueTreeState& tree);
    ~HostNotifier() override;

    /** Whether a change of this key leads to a nudge. */
    static bool isWatched (const juce::String& key);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    void timerCallback() override;

    juce::AudioProcessorValueTreeState* valueTreeState;
};
