#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "core/state/ParameterIds.h"
#include "engine/LoopGenerator.h"
#include "IndexedParameterListener.h"

/** Keeps a LoopGenerator's settings in step with the "looplength" and "ccOnly"
    parameters: the processor's wiring of the loop generator, which itself only
    takes values. Parameter callbacks may run on any thread, the audio thread
    included: they store one atomic setting each. The loop generator must
    outlive this object.
*/
class LoopGeneratorParameters  : public juce::AudioProcessorValueTreeState::Listener,
                                 private IndexedParameterListener::Receiver
{
public:
    LoopGeneratorParameters (juce::AudioProcessorValueTreeState& valueTreeState, LoopGenerator& loopGenerator);
    ~LoopGeneratorParameters() override;

    /** Registers as listener of both parameters and takes their current values
        at once. Call once, on the message thread, once the parameters exist. */
    void attachToParameters();

    /** Removes the registrations (also done by the destructor). */
    void detachFromParameters();

    /** One of the two parameters moved; other ids are ignored. The
        registrations tell the parameter by its place, without this call's
        comparison of ids. */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    /** The parameter at `index` of parameterIds moved. */
    void parameterMoved (int index, float newValue) override;

    juce::AudioProcessorValueTreeState& valueTreeState;
    LoopGenerator& loopGenerator;
    static constexpr int loopLengthIndex = 0, controllerOnlyIndex = 1;
    const juce::StringArray parameterIds { ParameterIds::loopLength, ParameterIds::ccOnly };
    IndexedParameterListener parameterListener { valueTreeState, *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopGeneratorParameters)
};
