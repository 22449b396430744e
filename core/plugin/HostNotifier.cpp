#include "HostNotifier.h"
#include "core/state/ParameterIds.h"

HostNotifier::HostNotifier (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (&tree)
{
    // Registered on the parameter tree's state member, so it survives every
    // replacement of the tree.
    valueTreeState->state.addListener (this);
}

HostNotifier::~HostNotifier()
{
    valueTreeState->state.removeListener (this);
    stopTimer();
}

bool HostNotifier::isWatched (const juce::String& key)
{
    static const char* const prefixes[] = { "cc", "mod", "pitch", "chord", "midiClip", "crds", "deno", "nume",
                                            "ppq", "presetName", "author", "description", "version", "clip", "v." };

    for (auto* prefix : prefixes)
        if (key.startsWith (prefix))
            return true;

    return false;
}

void HostNotifier::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key)
{
    // A burst of changes restarts the wait and ends in one nudge.
    if (isWatched (key.toString()))
        startTimer (1000);
}

void HostNotifier::timerCallback()
{
    if (auto* parameter = valueTreeState->getParameter (ParameterIds::internalUpdater))
    {
        const auto value = (double) parameter->getValue() + 0.01;
        parameter->setValueNotifyingHost (value >= 1.0 ? 0.0f : (float) value);
    }

    stopTimer();
}
