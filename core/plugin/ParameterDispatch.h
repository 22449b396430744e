#pragma once

#include "IndexedParameterListener.h"

#include <array>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

/** Hands the changes of one processor's parameters to the receivers that
    follow them, each told the parameter's place in its own list.

    A single listener on the processor serves every receiver of that processor:
    the framework tells it the moved parameter's index, after the parameter
    tree has taken the new value, and a table by index leads to the receivers.
    Registering is then a look-up in a table made once per processor, where a
    listener on each parameter of the tree would cost two searches by id and a
    lock per parameter, for every instance a host creates.

    A change is passed on only when the parameter's value (unnormalised) is not
    the one last passed on, as the parameter tree does for its own listeners.
*/
class ParameterDispatch  : private juce::AudioProcessorListener
{
public:
    /** The dispatch of `processor`'s parameters: made by the first call for
        it, gone with the last pointer to it. Message thread. */
    static std::shared_ptr<ParameterDispatch> of (juce::AudioProcessor& processor);

    ~ParameterDispatch() override;

    /** The place of the parameter with this id in the processor's list, or -1. */
    int indexOf (const juce::String& parameterID) const;

    /** From now on tells `receiver` each change of the parameter at
        `parameterIndex` as a move at `place`. Message thread. */
    void add (int parameterIndex, IndexedParameterListener::Receiver& receiver, int place);

    /** Tells `receiver` nothing more of the parameter at `parameterIndex`.
        Message thread, when no other thread moves parameters of the processor
        (a host moves none of an instance it takes apart). */
    void remove (int parameterIndex, const IndexedParameterListener::Receiver& receiver);

    /** The parameter's present value, unnormalised. */
    float valueOf (int parameterIndex) const;

private:
    explicit ParameterDispatch (juce::AudioProcessor& processorToFollow);

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** One receiver of a parameter. */
    struct Slot
    {
        std::atomic<IndexedParameterListener::Receiver*> receiver { nullptr };
        std::atomic<int> place { -1 };
    };

    /** A parameter: the value last passed on and who hears it. A parameter
        has at most as many receivers as there are slots. */
    struct Entry
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float> lastValue { 0.0f };
        std::array<Slot, 4> slots;
    };

    juce::AudioProcessor& processor;
    std::unique_ptr<Entry[]> entries;
    int numEntries = 0;
    // Each parameter's id hash with its index, in the order of the hashes:
    // one block for them all, where a map would make a node per parameter.
    std::vector<std::pair<juce::uint64, int>> indicesByHash;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterDispatch)
};
