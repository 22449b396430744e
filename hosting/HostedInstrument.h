#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <memory>

/** The one VST2 instrument the instrument flavour hosts, with what keeps it safe
    to reach from three sides: the host's audio thread renders it, the message
    thread loads and unloads it, and a host's thread may read its state for a
    save at any time.

    The processor owns one and drives it: it says which entry of the known-plug-in
    list to load, or which instrument a restored state names, and hears through
    the Listener when an instrument comes and goes, so that it can keep the state
    tree and the macros in step. This holds the instrument, its ready timer and
    the rules of reaching it.

    Lifecycle: a load creates the instrument, prepares it and starts the ready
    timer; 300 ms later the instrument is ready, and only then is it rendered. An
    unload releases and deletes it. A restored state whose instrument is not in
    the known list (a project opened before the first scan) is remembered as
    wanted, and loaded once the list holds it.
*/
class HostedInstrument  : private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** A new instrument is in place: prepared, given the play head, its ready
            timer running. `name` is the name its own description reports. Called
            on the loading thread with the instrument lock held. */
        virtual void hostedInstrumentLoaded (juce::AudioPluginInstance& instrument, const juce::String& name) = 0;

        /** The instrument is released and about to be deleted; lock held.
            `stillWanted`: a restore keeps naming it while it waits for a scan, so
            whatever names it must stay. */
        virtual void hostedInstrumentUnloading (juce::AudioPluginInstance& instrument, bool stillWanted) = 0;
    };

    /** What a new instrument is given. */
    struct Setup
    {
        double sampleRate = 44100.0;
        int blockSize = 512;
        juce::AudioPlayHead* playHead = nullptr;
    };

    enum class RestoreResult
    {
        loaded,      // found in the list, loaded, given its state
        notListed,   // not in the list: wanted until a scan finds it
        failed       // in the list but could not be created: wanted still
    };

    /** What a save does with the stored instrument ("plugin" and "pluginblob"). */
    enum class SaveAction
    {
        write,    // store the name and the state text given back (no state when the text is empty)
        remove    // no instrument: store neither
    };

    HostedInstrument();
    ~HostedInstrument() override;

    void setListener (Listener* newListener) noexcept;

    //==============================================================================
    /** Replaces the instrument by a new one of the list's entry at `index`: the
        current one goes first, whatever the index. True when the new one is
        loaded and prepared. Not on the audio thread. */
    bool load (juce::KnownPluginList& list, int index, const Setup& setup);

    /** The same for the list's entry that is `description` (same file and
        unique id), wherever it stands in the list now; false, with the current
        instrument gone, when the list no longer holds it. */
    bool load (juce::KnownPluginList& list, const juce::PluginDescription& description, const Setup& setup);

    /** Removes the instrument, if any, and forgets a wanted one. */
    void unload();

    /** Brings the instrument in line with a restored state naming `name` with
        the stored state `stateText` (the framework's memory-block text): the
        first list entry of that name is loaded and given that state when the
        text decodes to at least one byte. */
    RestoreResult restore (juce::KnownPluginList& list, const juce::String& name,
                           const juce::String& stateText, const Setup& setup);

    /** After the list changed: loads the wanted instrument when the list now
        holds it. True when it was loaded. */
    bool loadWanted (juce::KnownPluginList& list, const Setup& setup);

    /** The name of a restored instrument that waits for the list to hold it. */
    juce::String getWantedName() const;

    /** The processor's preparation and release, passed on to the instrument. */
    void prepareToPlay (double sampleRate, int maxBlockSize);
    void releaseResources();

    //==============================================================================
    /** What a save stores as the instrument's name and state, from any thread,
        decided at one moment so that the two always belong together: from
        expectRestore() until the instrument before is out of reach, the
        restored state's; the ready instrument's own state; while it settles,
        the state it was given at its load (or its own, when it was given none);
        with no instrument, a wanted instrument's name and the state it brought.
        Never an instrument on its way out, which is not asked at all. */
    SaveAction getStateForSave (juce::String& name, juce::String& stateText);

    /** A restored state naming the instrument `name` (empty: none) with the
        stored state `stateText` is in place for saves, and restore() or
        unload() follows later, maybe on another thread: until the instrument
        before is gone, saves store that name and state, never the instrument
        still loaded. Any thread. */
    void expectRestore (const juce::String& name, const juce::String& stateText);

    //==============================================================================
    /** The ready timer: started with 300 ms by every successful load; marks the
        instrument ready (when there still is one) and stops. Message thread. */
    void timerCallback() override;
    bool isReadyTimerRunning() const noexcept   { return isTimerRunning(); }
    int getReadyTimerInterval() const noexcept  { return getTimerInterval(); }
    static constexpr int readyDelayMilliseconds = 300;

    /** The first entry of that name, in the list's stored order; -1 when none. */
    static int indexOfFirstNamed (const juce::KnownPluginList& list, const juce::String& name);

    /** Decodes a stored state; false when it does not decode or holds no byte. */
    static bool decodeState (const juce::String& text, juce::MemoryBlock& state);

    //==============================================================================
    // Holds the one VST2 format; a load names an entry of the known-plug-in list.
    juce::AudioPluginFormatManager pluginFormatManager;

    // Declared after the format manager, so it goes first.
    std::unique_ptr<juce::AudioPluginInstance> hostedPlugin;

    // The instrument may be rendered.
    std::atomic<bool> hostedPluginReady { false };

    // Held for the whole of every load and unload; the block callback only tries
    // it. Taken before hostedPluginLifetimeLock when both are needed.
    juce::CriticalSection hostedPluginLock;

    // Keeps the instrument alive while a save on a host's thread reads its state,
    // and guards what saves read; the audio thread never takes it.
    juce::CriticalSection hostedPluginLifetimeLock;

    // What the instrument renders into: its own channels, and a copy of the block's MIDI.
    juce::AudioBuffer<float> instrumentBuffer;
    juce::MidiBuffer instrumentMidi;

    static constexpr int midiBytesReserved = 8192;

    /** After the instrument rendered, on the audio thread: the framework's VST2
        host hands back, in place of the MIDI buffer it was given, one of its own
        that may have less room; a buffer made with room takes its place again, so
        the next block copies its events in without allocating. */
    void keepMidiRoom() noexcept;

private:
    /** `stateToGive`: the stored state the caller hands the new instrument next,
        which saves store until it is ready; empty when it is given none. */
    bool loadLocked (juce::KnownPluginList& list, int index, const Setup& setup, const juce::String& stateToGive = {});
    bool createLocked (const juce::PluginDescription& description, const Setup& setup,
                       const juce::String& stateToGive = {});
    void clearForNewLoadLocked();
    bool loadWantedLocked (juce::KnownPluginList& list, const Setup& setup, int& index);
    void unloadLocked (bool stillWanted);
    void endExpectedRestore();
    void sizeBuffers (int maxBlockSize);

    Listener* listener = nullptr;

    // Swapped in for instrumentMidi when the instrument handed back another one;
    // the storage of the two buffers made with room is known by its address.
    juce::MidiBuffer spareMidi;
    const juce::uint8* roomyMidiStorage[2] {};

    // Guarded by hostedPluginLifetimeLock.
    juce::String wantedName, wantedStateText;
    juce::String settlingStateText;
    juce::String loadedName;   // the name the hosted instrument's own description gives
    juce::String expectedName, expectedStateText;
    bool restoreExpected = false;

    int preparedBlockSize = 512;   // guarded by hostedPluginLock

    JUCE_DECLARE_NON_COPYABLE (HostedInstrument)
};
