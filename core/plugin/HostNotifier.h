#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

/** Makes the host notice changes that live in state properties rather than in
    parameters (curves, chords, loops, clip slots): one second after the last
    change of a watched key it moves the parameter "internalupdater", which the
    host sees as an edit and saves again.

    In a VST3 host the timer may run on a thread of the framework's own: until a
    host shows the plug-in's window it gives the plug-in no run loop, and the
    framework then runs the plug-in's messages on a thread it starts itself. A
    change made there would go straight into the controller and back to the
    host (performEdit) on that thread, while the host calls the controller from
    its own. There the nudge is made on the notifier's own thread instead, which
    the framework treats as any thread that is not its message thread: the
    change goes to the host with the next block's output parameter changes, and
    the host hands it to the controller on its own thread.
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

    /** Moves "internalupdater" one step and tells the host. */
    void nudge();

    /** Drops the nudge that is waiting, on the timer or on the notifier's own
        thread; one that has begun on the notifier's own thread ends first. Any
        thread: a host's restore calls it on the host's thread before the state
        changes, so a timer callback already on its way nudges nothing. The next
        change of a watched key sets a nudge going again. */
    void cancelPendingNudge();

    /** The host's thread, from prepareToPlay and releaseResources: whether the
        host has the plug-in active. A host deactivates the plug-in before it
        takes it apart; from then on the notifier's own thread nudges nothing
        until the host activates it again, and a nudge it has begun ends
        before this returns. */
    void setHostActive (bool active);

    juce::AudioProcessorValueTreeState* valueTreeState;

private:
    /** Where a nudge from the framework's own message thread is made. */
    class NudgeThread  : public juce::Thread
    {
    public:
        explicit NudgeThread (HostNotifier& o)  : juce::Thread ("HostNudge"), owner (o) {}
        ~NudgeThread() override   { stop(); }

        void requestNudge();
        void cancel()   { pending = false; }
        void stop();
        void run() override;

    private:
        HostNotifier& owner;
        std::atomic<bool> pending { false };
    };

    juce::CriticalSection nudgeLock;
    bool hostActive = true;

    // Set by cancelPendingNudge, cleared by the next watched change: stopping
    // the timer from another thread does not stop a callback the framework has
    // already taken off its queue.
    std::atomic<bool> cancelled { false };
    NudgeThread nudgeThread { *this };
};
