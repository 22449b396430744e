#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <memory>

#include "ErrorLog.h"
#include "CrashHandler.h"
#include "ProcessExitGuard.h"
#include "SettingsFile.h"
#include "StateSnapshot.h"
#include "ProductInfo.h"
#include "LoopMode.h"
#include "FixedCapacityArray.h"
#include "HostClock.h"
#include "LearnControllerQueue.h"
#include "LoopPlayback.h"
#include "LiveGenerator.h"
#include "SwingGenerator.h"
#include "HostNotifier.h"
#include "KnownPluginListStore.h"
#include "LevelMeterSource.h"
#include "MacroLearn.h"
#include "ZVPresetManager2.h"
#include "hosting/HostedInstrument.h"
#include "Notifications.h"
#include "CCGeneratorParameters.h"
#include "LoopGeneratorParameters.h"
#include "NoteCreatorParameters.h"
#include "ThreadScopedFlag.h"
#include "engine/CCGenerator.h"
#include "engine/LoopGenerator.h"
#include "engine/NoteCreator.h"
#include "engine/SequenceText.h"

/** The processor the host talks to: one per plug-in instance.

    Both flavours are this one class; the flavour is fixed at construction. The
    MIDI-effect flavour has no audio buses and never hosts an instrument; the
    instrument flavour has a stereo input and output (off by default) and hosts
    one VST2 instrument.
*/
class Zelvanto3AudioProcessor  : public juce::AudioProcessor,
                                 public juce::ChangeListener,
                                 public juce::ValueTree::Listener,
                                 public LoopGenerator::Listener,
                                 public juce::AudioProcessorValueTreeState::Listener,
                                 public juce::AudioProcessorListener,
                                 public juce::MultiTimer,
                                 public ZVPresetManager2::StateInstaller,
                                 private juce::AsyncUpdater,
                                 private ProcessExitGuard::Participant,
                                 private HostedInstrument::Listener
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

    void timerCallback (int timerID) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void loopGenerated (FlatLoop::Shared loop) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor* processor, const juce::AudioProcessorListener::ChangeDetails& details) override;

    //==============================================================================
    Flavour getFlavour() const noexcept          { return flavour; }
    bool hostsInstruments() const noexcept       { return flavour == Flavour::instrument; }

    /** Makes `loop` the current loop: kept, written to "midiClip", playing
        from the next block, shown by the sequence view and, when asked, added to
        the history. The loop is shared, not copied. Null stands for an empty
        loop. Any thread but the audio thread.
    */
    void setMidiClip (FlatLoop::Shared loop, bool addToHistory);

    /** The same for a loop held as a sequence (a clip brought in from a file, a
        tool): its channel messages become the loop. */
    void setMidiClip (const juce::MidiMessageSequence& sequence, bool addToHistory);

    /** Brings the processor in line with a state tree that was just put in
        place (host restore, preset load): every property is announced again, the
        saved loop becomes current with a fresh history, and the hosted
        instrument is dealt with.
    */
    void restoreFromState();

    /** Puts a checked, upgraded state tree in place; host restores and preset
        loads both end here, on any thread but the audio thread. On the message
        thread (or with it locked) the tree is replaced at once. On a host's
        thread nothing waits for the message thread: what the audio needs (the
        parameter values, the tables, the saved loop) and what a save reads
        take effect at once, and the tree replacement follows there.
        Neither way starts a generation or drags a legato limit.
    */
    void installState (const juce::ValueTree& newState) override;

    /** Keeps the hosted instrument's state in "pluginblob" and sets "ppq". The
        state of an instrument that exists is never dropped: while it settles
        after its load, the state it was given stays; a restored instrument that
        waits for a scan keeps the state it came with. Without either,
        "pluginblob" goes. Message thread.
    */
    void storeHostedPluginState();

    /** Replaces the hosted instrument by a new one of the known-plug-in list's
        entry at `index` (the current one goes first, whatever the index); it is
        rendered 300 ms later. True when it was loaded. The MIDI-effect flavour
        only removes the instrument and answers false. Message thread.
    */
    bool loadHostedPlugin (int index);

    /** Drops the hosted instrument, if any; with `resetMacros` also every macro
        mapping, and the macros go to 0. */
    void unloadHostedPlugin (bool resetMacros = false);

    /** A copy of the last position the host reported, safe from any thread. */
    juce::AudioPlayHead::CurrentPositionInfo getPositionInfo() const;

    /** The current loop, never null; safe from any thread but the audio thread. */
    FlatLoop::Shared getCurrentLoop() const;

    /** The current loop built as a sequence, for a view or an export that needs
        one: made on each call, one allocation per event, so never on the audio
        thread and only when it is shown or written. */
    juce::MidiMessageSequence getCurrentSequence() const;

    /** The number of loops in the history and one of them (an empty loop when
        the index is not a valid position). */
    int getHistorySize() const;
    FlatLoop::Shared getHistoryEntry (int index) const;

    /** Makes a loop's text for "midiClip", on the message thread and in a save
        on the host's thread: loopToString, which tests wrap to see what is
        held while it runs. Set it before the processor is used. */
    std::function<juce::String (const FlatLoop&)> writeLoopText { loopToString };

    /** Whether the lock that guards the current loop and the history is free
        right now. For tests, asked from a thread other than the one that might
        hold it (a thread holding the lock may take it again). */
    bool isLoopLockFree() const;

    /** The word the error log's header uses for the format this instance runs in. */
    juce::String getFormatWord() const;

    static constexpr const char* versionString = ProductInfo::version;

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
    std::atomic<bool> isGenerating { false };
    HostedInstrument hostedInstrument;
    juce::KnownPluginList knownPluginList;
    std::unique_ptr<SettingsFile> settings;
    // Loops are shared and never changed once made current, so the loop lock only
    // guards which loop is current and which loops the history holds: nothing is
    // copied under it, and the loop's text is written after it is released.
    using SharedLoop = FlatLoop::Shared;
    juce::Array<SharedLoop> loopHistory;
    std::atomic<int> historyIndex { 0 };
    LevelMeterSource meterSource;
    juce::StringArray loopModeNames;
    std::atomic<int> currentLoopMode { -1 };
    int lastThruState = -1;
    ZVPresetManager2 presetManager;
    ErrorLog errorLog;
    juce::NormalisableRange<float> loopLengthRange;
    juce::uint32 stateLoadTime = 0;
    // A host may restore a state with an instrument before it prepares us: the
    // instrument is then prepared with these until the first prepareToPlay.
    double lastSampleRate = 44100.0;
    int lastBlockSize = 512;
    SharedLoop currentLoop = std::make_shared<const FlatLoop>();
    LearnControllerQueue pendingLearnCCs;
    // Notes held by incoming MIDI while thru is on, as channel x 128 + note, so
    // their note-offs go out on the channel they came in on.
    FixedCapacityArray<juce::uint16, 16 * 128> heldNotes;
    std::atomic<bool> generateWasOn { false };
    HostNotifier hostNotifier;
    SwingGenerator swingGenerator;
    juce::SharedResourcePointer<Notifications> toast;

private:
    static BusesProperties busesFor (Flavour);
    void setupParameters();
    void readStateForAudio();
    void applyThru (juce::MidiBuffer& midi);
    void endAllNotes (juce::MidiBuffer& midi);
    void renderHostedInstrument (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void restoreHostedInstrument();
    HostedInstrument::Setup hostedInstrumentSetup();
    void hostedInstrumentLoaded (juce::AudioPluginInstance& instrument, const juce::String& name) override;
    void hostedInstrumentUnloading (juce::AudioPluginInstance& instrument, bool stillWanted) override;
    void handleAsyncUpdate() override;
    void stopForProcessExit (int timeoutMilliseconds) noexcept override;
    void clearHistory();

    /** Reads a host state chunk; null (and the reason) when it must be refused. */
    std::unique_ptr<juce::XmlElement> readStateChunk (const void* data, int sizeInBytes, juce::String& problem) const;
    std::unique_ptr<juce::XmlElement> createStateXml();
    void replaceStateTree (const juce::ValueTree& newState, bool audioPartApplied);
    void applyAudioPartOf (const juce::ValueTree& newState);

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

    // Guards currentLoop and loopHistory, which the generation thread, the
    // message thread and the host's thread share. Never taken by the audio thread.
    juce::CriticalSection sequenceLock;
    bool hasCurrentLoop = false;   // a loop was made current; guarded by sequenceLock

    // What a save reads instead of the state tree (see StateSnapshot).
    StateSnapshot stateSnapshot;

    // Set while the message thread puts in place a tree whose audio part a
    // host's thread already applied: the loop is not made current again.
    bool audioPartAlreadyApplied = false;

    // Serialises state installs (host threads and the message thread); counts
    // them, so a tree posted to the message thread knows when it was overtaken.
    juce::CriticalSection stateInstallLock;
    std::atomic<juce::uint32> stateGeneration { 0 };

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
    juce::Array<int> notesToEnd;

    const Flavour flavour;
    std::unique_ptr<CrashHandler> crashHandler;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Zelvanto3AudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zelvanto3AudioProcessor)
};
