#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <utility>
#include <vector>

class ParameterDispatch;

/** Follows a fixed list of a parameter tree's parameters for one receiver, and
    tells it which one moved by its place in that list.

    The tree tells its listeners which parameter moved by the parameter's id. A
    receiver that follows many parameters would then look the id up among its
    own on every change: a string search for each automated parameter in every
    block, on the host's audio thread. Here the processor's ParameterDispatch
    knows each parameter's receivers and their places, so a change compares
    nothing, allocates nothing and takes no lock.
*/
class IndexedParameterListener
{
public:
    /** What hears the changes. */
    class Receiver
    {
    public:
        virtual ~Receiver() = default;

        /** The parameter at `index` in the list given to attach() moved to
            `newValue` (unnormalised). Runs on the thread that moved it: the
            host's audio thread for automation, the message thread for the
            window's controls. */
        virtual void parameterMoved (int index, float newValue) = 0;
    };

    IndexedParameterListener (juce::AudioProcessorValueTreeState& tree, Receiver& receiver);
    ~IndexedParameterListener();

    /** Registers for each of `ids`, in order; an id the tree lacks is skipped,
        and the ids after it keep their places. Call once, on the message thread;
        a second call does nothing until detach(). */
    void attach (const juce::StringArray& ids);

    /** Tells the receiver the present value of every parameter attach()
        registered, in list order, as if each had just moved there: what a
        receiver needs once after attaching, without a look-up by id. */
    void sendCurrentValues() const;

    /** Removes every registration (also done by the destructor). */
    void detach();

    bool isAttached() const noexcept   { return attached; }

private:
    juce::AudioProcessorValueTreeState& tree;
    Receiver& receiver;
    std::shared_ptr<ParameterDispatch> dispatch;

    /** The processor's index of each parameter followed, with its place. */
    std::vector<std::pair<int, int>> followed;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndexedParameterListener)
};
