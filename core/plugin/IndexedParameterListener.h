#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <vector>

/** Follows a fixed list of a parameter tree's parameters for one receiver, and
    tells it which one moved by its place in that list.

    The tree tells its listeners which parameter moved by the parameter's id. A
    receiver that follows many parameters would then look the id up among its
    own on every change: a string search for each automated parameter in every
    block, on the host's audio thread. Here each parameter has a small listener
    of its own that knows its place, so a change compares nothing and
    allocates nothing.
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
    /** The listener of one parameter, which knows the parameter's place. */
    struct Place  : public juce::AudioProcessorValueTreeState::Listener
    {
        Place (Receiver& r, int i, const juce::String& id, const std::atomic<float>& v)
            : receiver (r), index (i), parameterID (id), value (v) {}

        void parameterChanged (const juce::String&, float newValue) override   { receiver.parameterMoved (index, newValue); }

        Receiver& receiver;
        const int index;
        const juce::String parameterID;
        const std::atomic<float>& value;
    };

    juce::AudioProcessorValueTreeState& tree;
    Receiver& receiver;
    std::vector<std::unique_ptr<Place>> places;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IndexedParameterListener)
};
