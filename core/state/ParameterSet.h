#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Creates the 116 host parameters of the processor in their fixed index order.

    The order is the host interface: VST2 hosts address parameters by index and
    saved automation refers to it, so "p.6" to "p.16" stay after "key".
*/
class ParameterSet
{
public:
    static constexpr int numParameters = 116;

    /** The longest loop, in beats ("looplength" runs from 1 to this). */
    static constexpr int maxLoopLength = 128;

    /** Adds every parameter to the tree. `loopModeNames` supplies the text of
        "loopMode" and must outlive the tree; `loopLengthRange` is set to the
        range of "looplength".
    */
    static void addAll (juce::AudioProcessorValueTreeState& tree,
                        const juce::StringArray& loopModeNames,
                        juce::NormalisableRange<float>& loopLengthRange);

    /** Lane ids in parameter order: "cc.1" to "cc.8", "mod", "pitch". */
    static juce::StringArray getLaneIds();
};
