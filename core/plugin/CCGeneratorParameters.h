#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/CCGenerator.h"
#include "IndexedParameterListener.h"

/** Keeps one controller lane in step with its parameters and state keys: the
    processor's wiring of a CCGenerator, which itself only takes values.

    It follows the parameters lane id + ".c" (chance), ".g" (glide chance), ".d"
    (default value), ".de" (glides start from the default) and the state keys
    lane id + ".w" (value weights, JSON) and ".cc" (controller number). Lane ids:
    "cc.1" to "cc.8", "mod" and "pitch".

    Parameter callbacks may run on any thread, the audio thread included: they
    only store one of the lane's atomic settings. The lane must outlive this
    object, and must stay where it is while this object follows it.
*/
class CCGeneratorParameters  : public juce::AudioProcessorValueTreeState::Listener,
                               public juce::ValueTree::Listener,
                               private IndexedParameterListener::Receiver
{
public:
    CCGeneratorParameters (juce::AudioProcessorValueTreeState& valueTreeState, CCGenerator& lane,
                           const juce::String& laneId);
    ~CCGeneratorParameters() override;

    /** For ".c", ".g", ".d", ".de" in this order: registers as listener of lane id +
        suffix and takes the parameter's current value at once; then listens to the
        state tree. ".w" and ".cc" are taken when they next change. Message thread.
    */
    void attachToParameters();

    /** Removes every registration (also done by the destructor). */
    void detachFromParameters();

    /** The controller a lane sends while the state holds no ".cc" for it: 16 to
        19 and 80 to 83 for "cc.1" to "cc.8" (controllers no common instrument
        reserves), 1 for "mod", 0 for any other id. */
    static int builtInControllerNumber (const juce::String& laneId) noexcept;

    bool isAttached() const noexcept                { return parameterListener.isAttached(); }
    const juce::String& getLaneId() const noexcept  { return laneId; }
    CCGenerator& getLane() const noexcept           { return lane; }

    //==============================================================================
    /** One of the lane's parameters moved; other ids are ignored. The
        registrations tell the parameter by its place, without this call's
        comparison of ids. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    /** The parameter of suffix `index` (".c", ".g", ".d", ".de") moved. */
    void parameterMoved (int index, float newValue) override;

    juce::AudioProcessorValueTreeState& valueTreeState;
    CCGenerator& lane;
    const juce::String laneId;
    /** The keys of one lane id. */
    struct Keys
    {
        juce::Identifier weightsKey, ccNumberKey;
        juce::StringArray parameterIds;   // lane id + ".c", ".g", ".d", ".de"
    };

    /** Made once per process for each lane id and never changed: every new
        instance wires the same ten lanes, and making an identifier asks the
        framework's global pool under its lock. */
    static const Keys& keysOf (const juce::String& laneId);

    const Keys& keys;
    IndexedParameterListener parameterListener { valueTreeState, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CCGeneratorParameters)
};
