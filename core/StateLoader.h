#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The one way from outside XML, a preset file or a host's saved chunk, to a
    state tree ready to be put in place: the time signature repaired, the whole
    element checked against the parameters, the root typed "PluginTree", older
    versions upgraded and missing parameters given their defaults.

    Why one: preset loads and host restores read the same format, and two copies
    of these steps had already drifted apart.
*/
class StateLoader
{
public:
    struct Result
    {
        juce::ValueTree tree;           // invalid when the XML was refused
        juce::String problem;           // why it was refused
        juce::String upgradeNote;       // the upgrade's log line, empty for a current state
        bool timingRepaired = false;    // an unusable time signature was set to 4/4
    };

    /** Any thread; reads `root` only. */
    static Result load (const juce::XmlElement& root, const juce::AudioProcessorValueTreeState& parameters);

    /** The log line for a repaired time signature. */
    static const char* const timingRepairedMessage;
};
