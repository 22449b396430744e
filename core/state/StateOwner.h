#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

/** The one way a whole state is put in place: a host's restore, a program
    change and a preset load all come here, from whatever thread they come on.

    Why: hosts restore from threads of their own while the window's views live on
    the message thread. A view that follows each property as it arrives sees a
    state that is half old and half new, in an order nobody chose; a view that
    keeps something of its own (a clip slot's sequence, the chord blocks) never
    learns that the whole state changed. So views wait for stateReplaced().

    An install works in two steps, the same for every caller:
    1. At once, on the calling thread, the plug-in's parts take what feeds the
       audio and what a save reads (parameters, tables, the loop, the saved
       copy of the state): a save or a block right after the call has the new state.
    2. On the message thread (at once when the call is made there, or holds its
       lock; otherwise posted, and dropped when a later install overtook it) the
       tree takes the whole new state, the parts bring the rest in line, and
       then every listener hears stateReplaced() once, with the whole state in place.

    A view that follows the state rebuilds itself from the state as it is in
    stateReplaced(). Neither that nor its property listening writes the state:
    only a user's gesture does.
*/
class StateOwner
{
public:
    /** Told once per installed state, on the message thread, after the whole state is in place. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stateReplaced() = 0;
    };

    /** What the plug-in does around a replacement. */
    class Parts
    {
    public:
        virtual ~Parts() = default;

        /** On the installing thread (any but the audio thread): what the audio
            and a save need from `newState` takes effect now. */
        virtual void applyAtOnce (const juce::ValueTree& newState) = 0;

        /** Message thread: `installed` is now the state tree; the rest of the
            plug-in follows it. `fromHost`: a host's restore, not a preset. */
        virtual void followInstalledState (const juce::ValueTree& installed, bool fromHost) = 0;
    };

    StateOwner (juce::AudioProcessorValueTreeState& tree, Parts* parts);
    ~StateOwner();

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept   { return valueTreeState; }
    juce::ValueTree& getState() noexcept                               { return valueTreeState.state; }

    enum class Origin
    {
        host,     // the host's restore: the host holds exactly this state
        preset    // a preset or program change: an edit the host should see
    };

    /** Puts `newState` (checked and upgraded) in place. Any thread but the audio
        thread; never waits for the message thread. */
    void install (const juce::ValueTree& newState, Origin origin);

    /** Message thread. */
    void addListener (Listener* listener)      { listeners.add (listener); }
    void removeListener (Listener* listener)   { listeners.remove (listener); }

    /** True on the message thread while a whole state is being put in place,
        from the replacement to the end of stateReplaced(). */
    bool isReplacing() const noexcept          { return replacing; }

    /** How many states have been installed; tests wait for a posted one. */
    juce::uint32 getNumInstalled() const noexcept   { return numInstalled.load(); }

private:
    void replaceTree (const juce::ValueTree& newState, Origin origin);

    juce::AudioProcessorValueTreeState& valueTreeState;
    Parts* const parts;

    // One install at a time, whichever threads they come from; never held while
    // waiting for the message thread. The count tells a posted replacement that
    // a later install overtook it.
    juce::CriticalSection installLock;
    std::atomic<juce::uint32> generation { 0 };
    std::atomic<juce::uint32> numInstalled { 0 };

    juce::ListenerList<Listener> listeners;
    bool replacing = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StateOwner)
    JUCE_DECLARE_NON_COPYABLE (StateOwner)
};
