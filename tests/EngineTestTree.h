#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/platform/Notifications.h"
#include "core/state/ParameterSet.h"
#include "core/state/StateOwner.h"
#include "PassThroughProcessor.h"

/** The smallest processor that carries the product's 116 parameters and a
    "PluginTree" state, so the engine's wiring (NoteCreatorParameters,
    CCGeneratorParameters) can be attached to a real parameter tree without the
    rest of the processor. The engine itself needs none: its tests hand it values.
    It has the messages for the user of an instance, which views that post find
    through the tree.
*/
class EngineTestProcessor  : public PassThroughProcessor,
                             public Notifications::Owner
{
public:
    EngineTestProcessor()
        : PassThroughProcessor ("EngineTest"),
          valueTreeState (*this, nullptr)
    {
        ParameterSet::addAll (valueTreeState, loopModeNames, loopLengthRange);
        valueTreeState.state = juce::ValueTree ("PluginTree");
    }

    /** Sets a parameter by its unnormalised value, as automation or a control does. */
    void set (const juce::String& id, float value)
    {
        auto* parameter = valueTreeState.getParameter (id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const juce::String& id) const
    {
        return valueTreeState.getRawParameterValue (id)->load();
    }

    juce::ValueTree& state()    { return valueTreeState.state; }

    Notifications& getNotifications() noexcept override   { return notifications; }

    juce::StringArray loopModeNames { "Loop", "Freestyle", "Trigger", "Off" };
    juce::NormalisableRange<float> loopLengthRange;
    juce::AudioProcessorValueTreeState valueTreeState;
    Notifications notifications;

    /** For views that follow whole states: it puts states in place on the
        message thread, with nothing of a plug-in around them. */
    StateOwner stateOwner { valueTreeState, nullptr };
};
