#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <memory>

#include "core/platform/ErrorLog.h"
#include "core/platform/CrashHandler.h"
#include "core/platform/ProcessExitGuard.h"
#include "core/state/SettingsFile.h"
#include "core/state/StateCodec.h"
#include "core/state/StateOwner.h"
#include "core/state/StateSnapshot.h"
#include "core/platform/ProductInfo.h"
#include "core/audio/LoopMode.h"
#include "core/audio/FixedCapacityArray.h"
#include "core/audio/HostClock.h"
#include "core/audio/LearnControllerQueue.h"
#include "core/audio/LoopPlayback.h"
#include "core/audio/MidiRoom.h"
#include "core/state/LoopStore.h"
#include "core/audio/LiveGenerator.h"
#include "core/audio/SwingGenerator.h"
#include "HostNotifier.h"
#include "IndexedParameterListener.h"
#include "core/state/KnownPluginListStore.h"
#include "core/audio/LevelMeterSource.h"
#include "MacroLearn.h"
#include "core/state/ZVPresetManager2.h"
#include "hosting/HostedInstrument.h"
#include "core/platform/Notifications.h"
#include "CCGeneratorParameters.h"
#include "LoopGeneratorParameters.h"
#include "NoteCreatorParameters.h"
#include "ThreadScopedFlag.h"
#include "engine/CCGenerator.h"
#include "engine/LoopGenerator.h"
#include "engine/NoteCreator.h"

/** The processor the host talks to: one per plug-in instance.

    Both flavours are this one class; the flavour is fixed at construction. The
    MIDI-effect flavour has no audio buses and never hosts an instrument; the
    instrument flavour has a stereo input and output (off by default) and hosts
    one VST2 instrument.

    It coordinates parts that each do one job: the parameter tree and the state
    tree, the engine (note creator, controller lanes, loop and live generation),
    loop playback, the loop store, the state codec, the preset manager and the
    hosted instrument. The host calls the framework's interface; the window and
    the tests reach the parts through the accessors below.
*/
class Zelvanto3AudioProcessor  : public juce::AudioProcessor,
                                 private juce::ChangeListener,
                                 private juce::ValueTree::Listener,
                                 private LoopGenerator::Listener,
                                 private IndexedParameterListener::Receiver,
                                 private juce::AudioProcessorListener,
                                 private ZVPresetManager2::StateInstaller,
                                 private juce::AsyncUpdater,
                                 private ProcessExitGuard::Participant,
                                 private HostedInstrument::Listener,
                                 private StateOwner::Parts,
                                 public Notifications::Owner
{
public:
    enum class Flavour
    {
        midiEffect,   // what the Audio Unit build was: LV2 here
        instrument    // what the VST build was: VST2 and VST3 here
    };

    explicit Zelvanto3AudioProcessor (Flavour flavourToUse);
    ~Zelvanto3AudioProcessor() override;

    //==============================================================================
    // What the host calls.
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;

    /** The window is built by the editor layer, which the processor does not
        depend on: the plug-in's entry point hands over how to make one. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (Zelvanto3AudioProcessor&);
    static void setEditorFactory (EditorFactory);
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // What the window and the tests call.
    Flavour getFlavour() const noexcept          { return flavour; }
    bool hostsInstruments() const noexcept       { return flavour == Flavour::instrument; }

    /** Makes `loop` the current loop: kept, written to "midiClip", playing
        from the next block, shown by the sequence view and, when asked, added to
        the history. The loop is shared, not copied. Null stands for an empty
        loop. `ownText`: the loop's text when the caller holds it already (see
        LoopStore::setCurrent). Any thread but the audio thread.
    */
    void setMidiClip (FlatLoop::Shared loop, bool addToHistory, const juce::String& ownText = {});

    /** The same for a loop held as a sequence (a clip brought in from a file, a
        tool): its channel messages become the loop. */
    void setMidiClip (const juce::MidiMessageSequence& sequence, bool addToHistory);

    /** `loop` cut to what the densest generation makes for the current loop
        length, with a notice when anything was cut; for loops from outside. */
    FlatLoop::Shared limitedToItsLength (FlatLoop::Shared loop);

    /** Moves the history's position by `step` within its ends and makes the
        entry there the current loop, without adding to the history; an empty
        history makes an empty loop current. Message thread. */
    void stepHistory (int step);

    /** Whether this thread is putting a whole state in place (a restore, a
        preset, a program change): the parameter changes it makes are no edits.
        Any thread; no lock. */
    bool isInstallingStateOnThisThread() const noexcept  { return restoring.isRaisedOnThisThread(); }

    /** True from a generation's start until its loop is made current. */
    bool isGeneratingLoop() const noexcept       { return isGenerating.load(); }

    /** Marks a regeneration under way; making its loop current ends it. */
    void markGenerating() noexcept               { isGenerating = true; }

    /** Whether the sequence view must be drawn again (a new loop, another loop
        length, a window opened); asking clears it. Any thread. */
    bool takeSequenceViewUpdate() noexcept       { return sequenceViewNeedsUpdate.exchange (false); }
    void requestSequenceViewUpdate() noexcept    { sequenceViewNeedsUpdate = true; }

    /** The loop mode the last block played (see LoopMode); -1 before the first. */
    int getPlayingLoopMode() const noexcept      { return currentLoopMode.load(); }

    /** Keeps the hosted instrument's state in "pluginblob" and sets "ppq". The
        state of an instrument that exists is never dropped: while it settles
        after its load, the state it was given stays; a restored instrument that
        waits for a scan keeps the state it came with. Without either,
        "pluginblob" goes. While a restore on its way names another instrument
        than the tree, the tree is left as it is. Message thread.
    */
    void storeHostedPluginState();

    /** Replaces the hosted instrument by a new one of the known-plug-in list's
        entry at `index` (the current one goes first, whatever the index); it is
        rendered 300 ms later. True when it was loaded. The MIDI-effect flavour
        only removes the instrument and answers false. Message thread.
    */
    bool loadHostedPlugin (int index);

    /** The same for the known-plug-in list's entry that is `description`,
        wherever a scan has moved it in the list meanwhile; false, with the
        current instrument gone, when the list no longer holds it. Message thread.
    */
    bool loadHostedPlugin (const juce::PluginDescription& description);

    /** Drops the hosted instrument, if any; with `resetMacros` also every macro
        mapping, and the macros go to 0. */
    void unloadHostedPlugin (bool resetMacros = false);

    /** Told just before the hosted instrument is deleted (an unload, a
        replacement, a restore), on the thread that deletes it: the message
        thread, or a host's thread that holds the message manager's lock. A
        window showing the instrument's editor must close there, as the editor
        may not outlive its instrument. By then it is no longer the hosted one.

        Told as well when an instrument has been loaded, on the loading thread:
        also one that a restored state kept naming until a scan found it, whose
        arrival changes nothing in the state. */
    class InstrumentWatcher
    {
    public:
        virtual ~InstrumentWatcher() = default;
        virtual void hostedInstrumentGoing (juce::AudioPluginInstance& instrument) = 0;
        virtual void hostedInstrumentArrived() {}
    };

    void addInstrumentWatcher (InstrumentWatcher* watcher)      { instrumentWatchers.add (watcher); }
    void removeInstrumentWatcher (InstrumentWatcher* watcher)   { instrumentWatchers.remove (watcher); }

    /** A copy of the position the last block played at (the host's last report,
        run on between reports), safe from any thread; all zero until the host
        has reported one. */
    juce::AudioPlayHead::CurrentPositionInfo getPositionInfo() const;

    /** How a loop's text for "midiClip" is made, on the message thread and in a
        save on the host's thread (see LoopStore). For tests; set it before the
        processor is used. */
    void setLoopTextWriter (LoopStore::TextWriter writer);

    /** The word the error log's header uses for the format this instance runs in. */
    juce::String getFormatWord() const;

    //==============================================================================
    // The parts, each described in its own header.
    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept   { return valueTreeState; }
    ZVPresetManager2& getPresetManager() noexcept                      { return presetManager; }
    /** This instance's messages for the user, which its window shows. */
    Notifications& getNotifications() noexcept override                { return notifications; }
    SettingsFile& getSettings() noexcept                               { return *settings; }
    juce::KnownPluginList& getKnownPluginList() noexcept               { return knownPluginList; }
    MacroLearn& getMacroLearn() noexcept                               { return macroLearn; }
    HostedInstrument& getHostedInstrument() noexcept                   { return hostedInstrument; }
    HostNotifier& getHostNotifier() noexcept                           { return hostNotifier; }

    /** Puts whole states in place and tells the views once each is (see StateOwner). */
    StateOwner& getStateOwner() noexcept                               { return stateOwner; }

    /** The hosted instrument's output levels, which the block callback follows. */
    const LevelMeterSource& getMeterSource() const noexcept            { return meterSource; }

    /** The choices of "loopMode", in the parameter's order ("Loop" at 0). */
    const juce::StringArray& getLoopModeNames() const noexcept         { return loopModeNames; }

    /** The error log's file. */
    juce::File getErrorLogFile() const                                 { return errorLog.getLogFile(); }

    /** The current loop and the history; loops are made current with setMidiClip. */
    const LoopStore& getLoopStore() const noexcept                     { return loopStore; }
    const LoopPlayback& getLoopPlayback() const noexcept               { return loopPlayback; }

    /** Controllers a learn sends, once the transport stands still. */
    LearnControllerQueue& getLearnControllerQueue() noexcept           { return pendingLearnCCs; }

    NoteCreator& getNoteCreator() noexcept                             { return noteCreator; }
    LoopGenerator& getLoopGenerator() noexcept                         { return loopGenerator; }
    LiveGenerator& getLiveGenerator() noexcept                         { return liveGenerator; }
    SwingGenerator& getSwingGenerator() noexcept                       { return swingGenerator; }

    /** The eight controller lanes (index 0 to 7), the mod wheel and the pitch bend. */
    CCGenerator& getControllerLane (int index)                         { return ccLanes.getReference (index); }
    CCGenerator& getModWheelLane() noexcept                            { return modWheelLane; }
    CCGenerator& getPitchBendLane() noexcept                           { return pitchBendLane; }

private:
    //==============================================================================
    // Held while the processor is built and while it is taken apart, when that
    // happens off the message thread. Declared first, so it is taken before any
    // other member is made and released after every other member has gone.
    std::unique_ptr<juce::MessageManagerLock> messageThreadLock;

    // Written by the audio thread, which only tries the lock and leaves the copy
    // for the next block when a reader holds it; readers use getPositionInfo().
    juce::AudioPlayHead::CurrentPositionInfo positionInfo;
    mutable juce::SpinLock positionLock;
    juce::AudioProcessorValueTreeState valueTreeState;
    MacroLearn macroLearn { valueTreeState };   // the macros' mapping and its pending learn
    NoteCreator noteCreator;
    NoteCreatorParameters noteParameters { valueTreeState, noteCreator };
    juce::Array<CCGenerator> ccLanes;
    CCGenerator modWheelLane;
    CCGenerator pitchBendLane;
    juce::OwnedArray<CCGeneratorParameters> laneParameters;   // one per lane; the lanes stay where they are
    LoopGenerator loopGenerator;
    LoopGeneratorParameters loopParameters { valueTreeState, loopGenerator };
    LoopPlayback loopPlayback;
    LiveGenerator liveGenerator;
    std::atomic<bool> sequenceViewNeedsUpdate { true };
    std::atomic<bool> isGenerating { false };   // from a generation's start until its loop is current
    HostedInstrument hostedInstrument;
    juce::KnownPluginList knownPluginList;
    std::unique_ptr<SettingsFile> settings;
    LevelMeterSource meterSource;
    juce::StringArray loopModeNames;            // the "loopMode" choices; the parameter keeps a reference
    std::atomic<int> currentLoopMode { -1 };    // what the last block played; audio thread
    int lastThruState = -1;                     // "thru" in the last block; audio thread
    Notifications notifications;                // the messages for the user live as long as the instance
    ZVPresetManager2 presetManager;
    ErrorLog errorLog;
    juce::NormalisableRange<float> loopLengthRange;
    juce::uint32 stateLoadTime = 0;             // the last host restore, which program changes respect
    // A host may restore a state with an instrument before it prepares us: the
    // instrument is then prepared with these until the first prepareToPlay.
    double lastSampleRate = 44100.0;
    int lastBlockSize = 512;
    LearnControllerQueue pendingLearnCCs;
    // Notes held by incoming MIDI while thru is on, as channel x 128 + note, so
    // their note-offs go out on the channel they came in on.
    FixedCapacityArray<juce::uint16, 16 * 128> heldNotes;
    std::atomic<bool> generateWasOn { false };  // "generate" as last seen, for its rising edge
    // "looplength", "generate" and the eight macros, told by their place in that list.
    IndexedParameterListener parameterListener { valueTreeState, *this };
    HostNotifier hostNotifier;
    SwingGenerator swingGenerator;

    //==============================================================================
    static constexpr const char* versionString = ProductInfo::version;

    /** A preset load or a program change: the state owner puts it in place. */
    void installState (const juce::ValueTree& newState) override;

    /** What the audio and a save need of a new state, at once on the installing
        thread (see StateOwner): the parameter values, the tables, the saved
        loop, the copy a save reads. Neither starts a generation nor drags a
        legato limit. */
    void applyAtOnce (const juce::ValueTree& newState) override;

    /** Message thread, the installed tree in place: every property is announced
        again, the hosted instrument is dealt with, and after a host's restore
        the host is not nudged about changes it made itself. */
    void followInstalledState (const juce::ValueTree& installed, bool fromHost) override;

    /** Brings the processor in line with a state tree that was just put in
        place (host restore, preset load): every property is announced again, the
        saved loop becomes current with a fresh history, and the hosted
        instrument is dealt with.
    */
    void restoreFromState();

    /** The loop saved as `text` made current, with a fresh history. */
    void restoreMidiClip (const juce::String& text);

    /** Message thread, every 100 ms: frees the loops playback has finished with
        and writes the time signature the host reported last into the state tree. */
    void followHost();

    /** Message thread, every pendingWorkInterval ms: what automation changed off
        this thread, and a generation asked for while no blocks come. */
    void handlePendingWork();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void loopGenerated (FlatLoop::Shared loop) override;
    void parameterMoved (int index, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;

    static BusesProperties busesFor (Flavour);
    void setupParameters();
    void readStateForAudio();
    void applyThru (juce::MidiBuffer& midi, juce::MidiBuffer& own, int mode);
    void trackHeldNotes (const juce::MidiBuffer& passed);
    void endAllNotes (juce::MidiBuffer& midi, bool modeChanged);
    void clearOutputsWithoutInput (juce::AudioBuffer<float>& buffer) const;
    /** Lets the instrument we host render the block with its MIDI. Bypassed, it
        gets only the block's note-offs and its sound stays out of `buffer`. */
    void renderHostedInstrument (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed = false);
    void restoreHostedInstrument();
    HostedInstrument::Setup hostedInstrumentSetup();
    void hostedInstrumentLoaded (juce::AudioPluginInstance& instrument, const juce::String& name) override;
    void hostedInstrumentUnloading (juce::AudioPluginInstance& instrument, bool stillWanted) override;
    void handleAsyncUpdate() override;
    void stopForProcessExit (int timeoutMilliseconds) noexcept override;

    /** The state element a save writes (see StateCodec). */
    std::unique_ptr<juce::XmlElement> createStateXml();

    /** Marks a restore under way on this thread for as long as it lives. */
    struct ScopedRestore
    {
        explicit ScopedRestore (Zelvanto3AudioProcessor& p)  : processorMark (p.restoring), noteMark (p.noteParameters.restoring) {}
        ThreadScopedFlag::ScopedRaise processorMark, noteMark;
    };

    /** Hosts call construction, destruction, state and program changes on
        threads of their own, while the plug-in's message thread runs its timers
        and posted work on the same state tree. Off the message thread these
        calls hold the message manager's lock, as the framework's own wrappers do
        around destruction, so the two never meet.
    */
    static std::unique_ptr<juce::MessageManagerLock> lockMessageThreadIfNeeded();

    // The current loop and the history; never touched by the audio thread.
    LoopStore loopStore;

    // What a save reads instead of the state tree (see StateSnapshot), and how
    // the state is read from and written to a host's chunk.
    StateSnapshot stateSnapshot;
    StateCodec stateCodec { valueTreeState };

    // Set while the message thread follows a tree whose audio part was already
    // applied: the loop is not made current again.
    bool audioPartAlreadyApplied = false;

    // Host restores and preset loads, from any thread, put in place one way.
    StateOwner stateOwner { valueTreeState, this };

    // Values the audio thread reads, kept where it can read them without a lock.
    std::atomic<float>* generateParam = nullptr;
    std::atomic<float>* loopModeParam = nullptr;
    std::atomic<float>* loopLengthParam = nullptr;
    std::atomic<float>* thruParam = nullptr;
    std::atomic<float>* synthGainParam = nullptr;
    std::atomic<int> stateDenominator { 4 };

    // Raised on the thread where a restore or a preset load applies saved values.
    ThreadScopedFlag restoring;
    std::atomic<bool> generationWakePending { false };
    static constexpr int pendingWorkInterval = 25;

    HostClock hostClock;
    bool lastReportedPlaying = false;

    // Message thread: why the known-plug-in list could not be saved last time
    // (empty after a save that worked).
    juce::String lastListSaveError;
    juce::Array<int> notesToEnd;

    // Audio thread: what the block callback adds before the mode runs (note-offs
    // for notes it sent earlier, learn controllers), kept apart from the input
    // for Trigger, which treats its own note-offs and the keys' differently.
    juce::MidiBuffer ownEvents;

    // Audio thread: whether the last block was bypassed, and where a bypass's
    // first block puts its note-offs ahead of the input it passes on.
    bool bypassing = false;
    juce::MidiBuffer bypassOutput;

    // Room in the host's MIDI buffer for what a block adds to it.
    MidiRoom hostMidiRoom;

    const Flavour flavour;
    std::unique_ptr<CrashHandler> crashHandler;

    // Windows that show the hosted instrument's editor; message thread.
    juce::ListenerList<InstrumentWatcher> instrumentWatchers;

    /** A timer that calls one function of the processor. */
    struct Ticker  : public juce::Timer
    {
        explicit Ticker (std::function<void()> functionToCall)  : tick (std::move (functionToCall)) {}
        ~Ticker() override                                       { stopTimer(); }
        void timerCallback() override                            { tick(); }
        const std::function<void()> tick;
    };

    // Last, so they stop before any other member goes.
    Ticker followHostTimer { [this] { followHost(); } };
    Ticker pendingWorkTimer { [this] { handlePendingWork(); } };

    // The tests' look at what is not part of the interface (tests/ProcessorProbe.h).
    friend struct ProcessorProbe;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Zelvanto3AudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zelvanto3AudioProcessor)
};
