#include "Zelvanto3AudioProcessor.h"
#include "core/state/LoopDensityLimit.h"
#include "core/state/ParameterIds.h"
#include "core/state/ParameterSet.h"
#include "core/state/StateLoader.h"
#include "core/state/TimeSignature.h"
#include "engine/SequenceText.h"

#include <utility>

namespace
{
    // Room the audio thread may fill without allocating.
    constexpr int maxTrackedNotes = 2048;

    // The notes one clean-up ends: the loop's, the live modes' and the keys
    // Trigger passed on.
    constexpr int notesEndedAtOnce = 3 * maxTrackedNotes;

    // The most one block adds to the host's MIDI buffer, where each event takes
    // its bytes and six more: a loop's events and the live modes' (fewer), a
    // note-off for every note tracked, and everything swing can hold back.
    constexpr int midiEventBytes = 3 + 6;
    constexpr int blockMidiBytes = (2 * MidiBlockOutput::capacity + maxTrackedNotes + SwingGenerator::maxPendingEvents)
                                       * midiEventBytes
                                   + SwingGenerator::maxPendingLongBytes;

    // The host's own input that a block may bring besides, without the room
    // running short.
    constexpr int blockMidiInputBytes = 1 << 16;

    // A bypass's first block: a note-off for every note we can have sounding
    // and everything swing holds back, besides the input passed on.
    constexpr int bypassOutputBytes = (notesEndedAtOnce + SwingGenerator::maxPendingEvents) * midiEventBytes
                                        + SwingGenerator::maxPendingLongBytes + blockMidiInputBytes;
}

namespace
{
    // The parameters the processor itself follows, in the order their places
    // are told.
    const juce::StringArray listenedIds { ParameterIds::loopLength, ParameterIds::generate,
                                          "macro1", "macro2", "macro3", "macro4",
                                          "macro5", "macro6", "macro7", "macro8" };
    constexpr int loopLengthPlace = 0, generatePlace = 1, firstMacroPlace = 2;
}

juce::AudioProcessor::BusesProperties Zelvanto3AudioProcessor::busesFor (Flavour f)
{
    if (f == Flavour::midiEffect)
        return BusesProperties();

    return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), false)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), false);
}

Zelvanto3AudioProcessor::Zelvanto3AudioProcessor (Flavour flavourToUse)
    : juce::AudioProcessor (busesFor (flavourToUse)),
      messageThreadLock (lockMessageThreadIfNeeded()),
      valueTreeState (*this, nullptr),
      loopGenerator (noteCreator, ccLanes, modWheelLane, pitchBendLane, stateDenominator,
                     [this] { noteParameters.refreshTables(); }),
      liveGenerator (noteCreator, ccLanes, modWheelLane, pitchBendLane),
      presetManager (valueTreeState, notifications),
      hostNotifier (valueTreeState),
      flavour (flavourToUse)
{
    // Until a host reports a position there is none: not playing, all zero (the
    // framework's defaults would show 120 BPM and 4/4 that no host said).
    positionInfo.resetToDefault();
    positionInfo.bpm = 0.0;
    positionInfo.timeSigNumerator = 0;
    positionInfo.timeSigDenominator = 0;

    // The log becomes the current logger only now, so what earlier members logged
    // went to the logger that was current before this instance; the preset
    // manager kept its scan's lines when there was none.
    errorLog.install (getFormatWord());
    presetManager.writeKeptLogLines();
    crashHandler = std::make_unique<CrashHandler> (errorLog.getLogFile());

    // One seed per construction: Freestyle and Trigger draw on from it for the
    // instance's life, and a part regenerated before the first generation draws
    // from it too. Each generation run reseeds its own numbers. The process's
    // rand() belongs to the host and is left alone.
    const auto seed = (juce::uint32) juce::Time::currentTimeMillis();
    loopGenerator.seed (seed);
    liveGenerator.random.seed (seed);

    loopGenerator.setListener (this);

    loopModeNames = { "Loop", "Freestyle", "Trigger", "Off" };
    isGenerating = false;
    lastThruState = -1;

    settings = std::make_unique<SettingsFile>();

    knownPluginList.addChangeListener (this);
    hostedInstrument.setListener (this);

    KnownPluginListStore::restore (knownPluginList, *settings);

    sequenceViewNeedsUpdate = true;
    generateWasOn = false;
    setupParameters();
    macroLearn.attachToParameters();
    loopParameters.attachToParameters();

    generateParam = valueTreeState.getRawParameterValue (ParameterIds::generate);
    loopModeParam = valueTreeState.getRawParameterValue (ParameterIds::loopMode);
    loopLengthParam = valueTreeState.getRawParameterValue (ParameterIds::loopLength);
    thruParam = valueTreeState.getRawParameterValue (ParameterIds::thru);
    synthGainParam = valueTreeState.getRawParameterValue (ParameterIds::synthGain);

    // The block's parts read the parameters they need themselves, without listeners.
    liveGenerator.setParameters (*loopLengthParam, *valueTreeState.getRawParameterValue (ParameterIds::ccOnly));
    swingGenerator.setParameters (*valueTreeState.getRawParameterValue (ParameterIds::swingAmount),
                                  *valueTreeState.getRawParameterValue (ParameterIds::swingDivision));

    notesToEnd.ensureStorageAllocated (notesEndedAtOnce);
    bypassOutput.ensureSize (bypassOutputBytes);
    ownEvents.ensureSize ((notesEndedAtOnce + maxTrackedNotes + LearnControllerQueue::capacity) * midiEventBytes);

    parameterListener.attach (listenedIds);

    // "Init" becomes the first state tree, so the parameters' entries are built
    // once, from its values; they reach the listeners above as in a restore. A
    // missing or refused "Init" is reported by the preset manager; the
    // defaults stay then.
    const auto initIndex = presetManager.getPresetByName (ZVPresetManager2::initPresetName).index;
    const auto initState = presetManager.readPresetState (initIndex);
    {
        const ScopedRestore restore (*this);
        valueTreeState.state = initState.isValid() ? initState : juce::ValueTree ("PluginTree");
    }

    valueTreeState.state.addListener (this);

    if (! initState.isValid())
    {
        valueTreeState.state.setProperty ("ppq", (double) MusicalTime::ticksPerQuarterNote, nullptr);
        valueTreeState.state.setProperty ("nume", 4, nullptr);
        valueTreeState.state.setProperty ("deno", 4, nullptr);
        valueTreeState.state.setProperty ("version", versionString, nullptr);
    }

    ccLanes.ensureStorageAllocated (8);
    for (int lane = 1; lane <= 8; ++lane)
    {
        ccLanes.add (CCGenerator());
        ccLanes.getReference (lane - 1).ccNumber = CCGeneratorParameters::builtInControllerNumber ("cc." + juce::String (lane));
    }
    modWheelLane.ccNumber = CCGeneratorParameters::builtInControllerNumber ("mod");
    pitchBendLane.kind = CCGenerator::pitchBendKind;

    // The lanes are all in place now; the array never grows again, so the
    // wiring may keep a reference to each.
    for (int lane = 1; lane <= 8; ++lane)
        laneParameters.add (new CCGeneratorParameters (valueTreeState, ccLanes.getReference (lane - 1),
                                                       "cc." + juce::String (lane)));
    laneParameters.add (new CCGeneratorParameters (valueTreeState, pitchBendLane, "pitch"));
    laneParameters.add (new CCGeneratorParameters (valueTreeState, modWheelLane, "mod"));

    for (auto* lane : laneParameters)
        lane->attachToParameters();

    // Attaching the note creator mirrors chord 0 from the parameters into the
    // tree; the preset's own text stays, as when the preset came after.
    const auto initChordZero = initState.getProperty (NoteCreatorParameters::chordZeroKey);
    noteParameters.attachToParameters();

    if (initState.isValid())
    {
        const ScopedRestore restore (*this);
        if (initChordZero.isVoid())
            valueTreeState.state.removeProperty (NoteCreatorParameters::chordZeroKey, nullptr);
        else
            valueTreeState.state.setProperty (NoteCreatorParameters::chordZeroKey, initChordZero, nullptr);

        // What a preset load does once the tree is in place.
        restoreFromState();
        presetManager.setCurrentPreset (presetManager.getPresetByIndex (initIndex));
    }
    else
    {
        stateSnapshot.rebuildFrom (valueTreeState.state);
    }

    // Starting from "Init" is no edit: announcing its keys must not nudge the
    // host a second later (a host that restores later than that would see an
    // edit nobody made and lose the restored "internalupdater").
    hostNotifier.stopTimer();

    presetManager.sendChangeMessage();
    presetManager.setStateInstaller (this);
    presetManager.addChangeListener (this);

    // The generation thread starts when the plug-in is prepared or a generation
    // is asked for: a host that only scans its plug-ins creates and destroys
    // instances that never need one.
    followHostTimer.startTimer (100);
    pendingWorkTimer.startTimer (pendingWorkInterval);
    messageThreadLock.reset();

    // Last, so that an exit() of the host's stops this instance's threads before
    // the static objects its construction made are destroyed.
    ProcessExitGuard::join (*this);
}

Zelvanto3AudioProcessor::~Zelvanto3AudioProcessor()
{
    ProcessExitGuard::leave (*this);
    messageThreadLock = lockMessageThreadIfNeeded();

    presetManager.removeChangeListener (this);
    presetManager.setStateInstaller (nullptr);
    followHostTimer.stopTimer();
    pendingWorkTimer.stopTimer();
    cancelPendingUpdate();
    valueTreeState.state.removeListener (this);
    knownPluginList.removeChangeListener (this);

    // A generation still running would hand its loop to members that are about to
    // go: cut it off and wait for it (it stops between two steps).
    loopGenerator.setListener (nullptr);
    loopGenerator.stopWorker();

    hostedInstrument.setListener (nullptr);
    if (hostedInstrument.hostedPlugin != nullptr)
    {
        hostedInstrument.hostedPlugin->removeListener (this);
        hostedInstrument.hostedPlugin.reset();
    }

    parameterListener.detach();

    // The crash handler goes before the log whose file it writes to.
    crashHandler.reset();
}

void Zelvanto3AudioProcessor::stopForProcessExit (int timeoutMilliseconds) noexcept
{
    // The message thread is parked, so no timer starts the worker again.
    loopGenerator.stopWorkerWithin (timeoutMilliseconds);
}

void Zelvanto3AudioProcessor::setupParameters()
{
    ParameterSet::addAll (valueTreeState, loopModeNames, loopLengthRange);
}

juce::String Zelvanto3AudioProcessor::getFormatWord() const
{
    return juce::AudioProcessor::getWrapperTypeDescription (wrapperType);
}

//==============================================================================
const juce::String Zelvanto3AudioProcessor::getName() const
{
    return "Zelvanto 3";
}

void Zelvanto3AudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    loopGenerator.startWorker();

    lastSampleRate = sampleRate;
    lastBlockSize = samplesPerBlock;
    loopPlayback.sampleRate = sampleRate;
    loopPlayback.setMaxEventsPerBlock (wrapperType == wrapperType_LV2 ? MidiBlockOutput::lv2PortCapacity
                                                                      : MidiBlockOutput::capacity);
    swingGenerator.setMaxEventsPerBlock (wrapperType == wrapperType_LV2 ? MidiBlockOutput::lv2PortEvents
                                                                        : MidiBlockOutput::capacity);
    hostNotifier.setHostActive (true);
    liveGenerator.prepare (sampleRate);

    loopPlayback.install (loopStore.getCurrent());
    sequenceViewNeedsUpdate = true;

    swingGenerator.reset (sampleRate);
    hostMidiRoom.prepare (blockMidiBytes, blockMidiInputBytes);
    meterSource.prepare (sampleRate);
    hostClock.reset (sampleRate);
    hostedInstrument.prepareToPlay (sampleRate, samplesPerBlock);

    currentLoopMode = -1;
}

void Zelvanto3AudioProcessor::releaseResources()
{
    hostNotifier.setHostActive (false);
    hostedInstrument.releaseResources();
}

void Zelvanto3AudioProcessor::readStateForAudio()
{
    stateDenominator = TimeSignature::denominatorOf (valueTreeState.state);
}

void Zelvanto3AudioProcessor::applyThru (juce::MidiBuffer& midi, juce::MidiBuffer& own, int mode)
{
    const auto thru = juce::roundToInt (thruParam->load());

    if (thru != 0)
    {
        lastThruState = thru;
        trackHeldNotes (midi);
        return;
    }

    // Without thru only Trigger lets incoming MIDI through (re-pitched). The
    // block's mode decides: a key pressed in the block that leaves Trigger
    // would otherwise pass untouched, and its release no longer would.
    if (mode != (int) LoopMode::trigger)
        midi.clear();

    if (lastThruState != 0)
    {
        for (auto key : heldNotes)
            own.addEvent (juce::MidiMessage (0x80 | (key / 128), key % 128, 0), 0);
        heldNotes.clearQuick();
    }

    lastThruState = 0;
}

void Zelvanto3AudioProcessor::trackHeldNotes (const juce::MidiBuffer& passed)
{
    for (const auto metadata : passed)
    {
        const auto message = metadata.getMessage();
        if (! message.isNoteOnOrOff())
            continue;

        const auto key = (juce::uint16) ((message.getChannel() - 1) * 128 + message.getNoteNumber());
        if (message.isNoteOn())
        {
            if (! heldNotes.contains (key))
                heldNotes.add (key);
        }
        else
        {
            heldNotes.removeFirstMatchingValue (key);
        }
    }
}

void Zelvanto3AudioProcessor::endAllNotes (juce::MidiBuffer& midi, bool modeChanged)
{
    notesToEnd.clearQuick();
    liveGenerator.takeSoundingNotes (notesToEnd, modeChanged);
    loopPlayback.takeSoundingNotes (notesToEnd);

    // Loop playback hands its notes over with their channel, (channel - 1) x 128 + note.
    for (auto note : notesToEnd)
        midi.addEvent (juce::MidiMessage (0x80 | ((note >> 7) & 0x0f), note & 0x7f, 0), 0);
}

void Zelvanto3AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    const auto numSamples = buffer.getNumSamples();
    bypassing = false;
    hostMidiRoom.makeRoom (midi);

    // Silence, unless the instrument renders into them below.
    clearOutputsWithoutInput (buffer);

    // The host has delivered this block's parameter changes: a generation asked
    // for among them may start now, drawn from all of them.
    if (generationWakePending.exchange (false))
        loopGenerator.wake();

    // 1. Position: what the host says, carried on between its reports.
    juce::Optional<juce::AudioPlayHead::PositionInfo> report;
    if (auto* playHead = getPlayHead())
        report = playHead->getPosition();

    const auto position = hostClock.advance (report, numSamples);

    // The window follows the clock the notes follow, every block once the host
    // has reported a position at all: hosts that report only changes would
    // otherwise leave the play head standing while the notes play on.
    if (position.valid)
    {
        const juce::SpinLock::ScopedTryLockType positionTryLock (positionLock);
        if (positionTryLock.isLocked())
        {
            JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
            auto& info = positionInfo;
            info.bpm = position.bpm;
            // A host that reports no time signature leaves the state's own.
            info.timeSigNumerator = position.timeSignatureReported ? position.numerator : 0;
            info.timeSigDenominator = position.timeSignatureReported ? position.denominator : 0;
            info.ppqPosition = position.ppq;
            info.isPlaying = position.isPlaying;

            if (report.hasValue())
            {
                info.timeInSamples = report->getTimeInSamples().orFallback (info.timeInSamples);
                info.timeInSeconds = report->getTimeInSeconds().orFallback (info.timeInSeconds);
                info.ppqPositionOfLastBarStart = report->getPpqPositionOfLastBarStart().orFallback (info.ppqPositionOfLastBarStart);
                info.isRecording = report->getIsRecording();
                info.isLooping = report->getIsLooping();
            }
            JUCE_END_IGNORE_WARNINGS_GCC_LIKE
        }
    }
    const auto hostIsPlaying = report.hasValue() ? position.isPlaying : lastReportedPlaying;
    lastReportedPlaying = hostIsPlaying;

    // A mode change takes effect for the whole block, thru included.
    const auto newMode = juce::roundToInt (loopModeParam->load());
    const auto oldMode = currentLoopMode.exchange (newMode);
    ownEvents.clear();

    // 2. Thru.
    applyThru (midi, ownEvents, newMode);

    // 3. Learn controllers go out once the transport stands still.
    if (! hostIsPlaying)
        pendingLearnCCs.drain ([this] (juce::uint8 controller)
                               { ownEvents.addEvent (juce::MidiMessage::controllerEvent (1, controller & 0x7f, 10), 0); });

    // 4. A mode change or a stopped transport ends every note we have sounding.
    if (newMode != oldMode || ! position.isPlaying)
        endAllNotes (ownEvents, newMode != oldMode);

    // Trigger tells its own note-offs from the keys'; the other modes send them
    // after the input of the same moment.
    if (newMode != (int) LoopMode::trigger)
        midi.addEvents (ownEvents, 0, -1, 0);

    // 5. The mode's own output.
    const LiveGenerator::Position live { position.bpm, position.ppq, position.isPlaying };

    if (newMode == (int) LoopMode::loop)
    {
        const auto loopQuarterNotes = 4.0 / (double) stateDenominator.load()
                                        * (double) (int) loopLengthParam->load();
        loopPlayback.renderBlock (midi, numSamples, position.bpm, position.ppq, position.isPlaying, loopQuarterNotes);
    }
    else if (newMode == (int) LoopMode::freestyle)
    {
        liveGenerator.renderFreestyle (midi, numSamples, live);
    }
    else if (newMode == (int) LoopMode::trigger)
    {
        liveGenerator.renderTrigger (midi, ownEvents, numSamples, live, juce::roundToInt (thruParam->load()) != 0);
    }

    // 6. Swing for everything in the buffer, whatever made it.
    swingGenerator.process (midi, numSamples, position.bpm, position.ppq);

    // 7. The hosted instrument.
    renderHostedInstrument (buffer, midi);
}

void Zelvanto3AudioProcessor::renderHostedInstrument (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi, bool bypassed)
{
    auto& hosted = hostedInstrument;

    // Without a ready instrument there is nothing to render, and the lock that
    // loads and unloads hold is not even tried: most blocks take no lock at all.
    // A load or unload clears the flag under that lock before it touches the
    // instrument, so the try below still decides.
    if (! hosted.hostedPluginReady.load())
        return;

    const juce::ScopedTryLock tryLock (hosted.hostedPluginLock);
    if (! tryLock.isLocked())
        return;

    auto* instrument = hosted.hostedPlugin.get();
    if (! hosted.hostedPluginReady || instrument == nullptr || instrument->isSuspended())
        return;

    const auto numSamples = buffer.getNumSamples();
    const auto channels = juce::jmax (instrument->getTotalNumInputChannels(), instrument->getTotalNumOutputChannels());
    auto& rendered = hosted.instrumentBuffer;

    // Sized when the instrument was prepared; only a host exceeding its announced
    // block size makes this grow.
    rendered.setSize (channels, numSamples, false, false, true);
    hosted.instrumentMidi.clear();
    if (bypassed)
    {
        for (const auto metadata : midi)
            if (metadata.numBytes == 3 && metadata.getMessage().isNoteOff())
                hosted.instrumentMidi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
    }
    else
    {
        hosted.instrumentMidi.addEvents (midi, 0, -1, 0);
    }

    // Macro moves reach the instrument only here, from whatever thread they came:
    // it cannot go away underneath them, and no other thread holds the lock above
    // to set them (a block would then leave the instrument out).
    macroLearn.applyPendingMacros (*instrument);

    // Not under the instrument's callback lock: only this thread renders it, and
    // nothing suspends it (the framework's VST2 host never does); loads and
    // unloads hold the lock tried above.
    instrument->processBlock (rendered, hosted.instrumentMidi);
    hosted.keepMidiRoom();

    if (bypassed)
        return;

    const auto decibels = synthGainParam->load();
    const auto gain = decibels <= -100.0f ? 0.0f : std::pow (10.0f, 0.05f * decibels);
    if (gain != 1.0f)
        rendered.applyGain (gain);

    meterSource.process (rendered);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        if (ch < rendered.getNumChannels())
            buffer.copyFrom (ch, 0, rendered, ch, 0, numSamples);
        else
            buffer.clear (ch, 0, numSamples);
    }
}

void Zelvanto3AudioProcessor::clearOutputsWithoutInput (juce::AudioBuffer<float>& buffer) const
{
    // They come with whatever the wrapper's buffers held (a VST3 host with the
    // input bus off).
    for (auto channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void Zelvanto3AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A bypassed effect passes its input on unchanged; the instrument we host
    // is silent meanwhile, but hears every note-off that goes out (below).
    clearOutputsWithoutInput (buffer);
    hostMidiRoom.makeRoom (midi);

    // A generation asked for during the bypass starts as it would otherwise.
    if (generationWakePending.exchange (false))
        loopGenerator.wake();

    // The keys the bypass passes on are tracked as thru tracks them: should the
    // plug-in resume without thru, the keys still held then are ended, since
    // their note-offs would no longer pass.
    trackHeldNotes (midi);
    lastThruState = 1;

    if (! bypassing)
    {
        // The first bypassed block ends every note we started, once, ahead of
        // the input: events swing held back go out now, then a note-off for
        // each note the loop or the live modes have sounding. Those forget their
        // notes, so a key released during the bypass, whose note-off passes on
        // unchanged, ends nothing twice, and playing starts afresh afterwards.
        bypassing = true;
        bypassOutput.clear();
        swingGenerator.sendWaitingEvents (bypassOutput);
        ownEvents.clear();
        endAllNotes (ownEvents, false);

        // Each part goes behind the one before as it is: everything before the
        // input lies at the block's start. MidiBuffer::addEvent would look
        // through every event before each one it adds, thousands of times over
        // when swing held back thousands.
        bypassOutput.data.addArray (ownEvents.data);
        bypassOutput.data.addArray (midi.data);
        midi.data.clearQuick();
        midi.data.addArray (bypassOutput.data);
    }

    // The instrument we host had the same notes sounding as the host: it hears
    // the note-offs going out, the bypass's own and those of keys released
    // meanwhile, so none of its voices hangs once the bypass ends.
    renderHostedInstrument (buffer, midi, true);
}

double Zelvanto3AudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool Zelvanto3AudioProcessor::acceptsMidi() const             { return true; }
bool Zelvanto3AudioProcessor::producesMidi() const            { return true; }
bool Zelvanto3AudioProcessor::isMidiEffect() const            { return flavour == Flavour::midiEffect; }

namespace
{
    // Set once by the plug-in's entry point (and the tests) before any instance exists.
    Zelvanto3AudioProcessor::EditorFactory editorFactory = nullptr;
}

void Zelvanto3AudioProcessor::setEditorFactory (EditorFactory factory)
{
    editorFactory = factory;
}

juce::AudioProcessorEditor* Zelvanto3AudioProcessor::createEditor()
{
    return editorFactory != nullptr ? editorFactory (*this) : nullptr;
}

bool Zelvanto3AudioProcessor::hasEditor() const  { return true; }

//==============================================================================
int Zelvanto3AudioProcessor::getNumPrograms()
{
    return juce::jmax (1, presetManager.getNumPresets());
}

int Zelvanto3AudioProcessor::getCurrentProgram()
{
    return presetManager.getCurrentPreset().index;
}

void Zelvanto3AudioProcessor::setCurrentProgram (int index)
{
    juce::Logger::writeToLog ("Host requested we load preset number " + juce::String (index));

    // A host that sends its stored program right after restoring our state would
    // overwrite what it just restored.
    if (juce::Time::getMillisecondCounter() - stateLoadTime <= 1499u)
    {
        juce::Logger::writeToLog ("Ignoring host's request to load preset");
        return;
    }

    presetManager.loadPreset (index);
}

const juce::String Zelvanto3AudioProcessor::getProgramName (int index)
{
    const auto preset = presetManager.getPresetByIndex (index);
    return preset.index < 0 ? juce::String ("Preset Error") : preset.name;
}

void Zelvanto3AudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
std::unique_ptr<juce::MessageManagerLock> Zelvanto3AudioProcessor::lockMessageThreadIfNeeded()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return {};

    return std::make_unique<juce::MessageManagerLock>();
}

std::unique_ptr<juce::XmlElement> Zelvanto3AudioProcessor::createStateXml()
{
    // Built from the snapshot and the parameters' own values, never from the
    // tree, so a save on a host's thread neither waits for the message thread
    // nor meets its writes.
    auto snapshot = stateSnapshot.copy();
    auto& properties = snapshot.properties;

    macroLearn.copyPendingWritesTo (properties);

    {
        // The name and the state of one instrument, decided together: the
        // snapshot's "plugin" may still name the instrument before or the one
        // to come.
        juce::String instrumentName, instrumentState;
        const auto action = hostedInstrument.getStateForSave (instrumentName, instrumentState);

        if (action == HostedInstrument::SaveAction::write)
            properties.set ("plugin", instrumentName);
        else
            properties.remove ("plugin");

        if (action == HostedInstrument::SaveAction::write && instrumentState.isNotEmpty())
            properties.set ("pluginblob", instrumentState);
        else
            properties.remove ("pluginblob");
    }

    properties.set ("ppq", (double) MusicalTime::ticksPerQuarterNote);

    // What plays is what is saved: the tree's "midiClip" is written on the
    // message thread, possibly after this save.
    if (const auto loopText = loopStore.writeTextOfLoopMadeCurrent())
        properties.set ("midiClip", *loopText);

    return stateCodec.createStateXml (snapshot, presetManager.getCurrentPreset().name);
}

void Zelvanto3AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    StateCodec::write (*createStateXml(), destData);
}

void Zelvanto3AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    stateLoadTime = juce::Time::getMillisecondCounter();
    juce::Logger::writeToLog ("Host requested to restore the plugin state");

    const auto decoded = stateCodec.read (data, sizeInBytes);

    // What the host's restore refused or mended is said in the window as well
    // as in the log: the user opening a project would otherwise find it changed
    // with nothing on screen. Messages wait for the window to open.
    if (decoded.timingNote.isNotEmpty())
        notifications.showError (decoded.timingNote);

    if (! decoded.tree.isValid())
    {
        juce::Logger::writeToLog ("Error loading plugin state!");
        notifications.showError ("The saved state was not restored (" + decoded.problem + ")");
        return;
    }

    // The host will hold exactly this state: a nudge still waiting from before
    // must not reach it afterwards, before the message thread has followed.
    hostNotifier.cancelPendingNudge();

    if (! decoded.leftOut.isEmpty())
        notifications.showError (StateLoader::describeLeftOut ("The saved state", decoded.leftOut));

    if (! decoded.heldToRange.isEmpty())
        notifications.showError (StateLoader::describeHeldToRange ("The saved state", decoded.heldToRange));

    presetManager.setCurrentPreset (presetManager.getPresetByName (decoded.presetName));
    stateOwner.install (decoded.tree, StateOwner::Origin::host);
    juce::Logger::writeToLog ("Plugin state restored");
}

void Zelvanto3AudioProcessor::installState (const juce::ValueTree& newState)
{
    stateOwner.install (newState, StateOwner::Origin::preset);
}

void Zelvanto3AudioProcessor::followInstalledState (const juce::ValueTree& installed, bool fromHost)
{
    const ScopedRestore restore (*this);
    const juce::ScopedValueSetter<bool> skipLoop (audioPartAlreadyApplied, true);

    restoreFromState();

    // A save gives back the restored state in its own order.
    stateSnapshot.rebuildFrom (valueTreeState.state, installed);

    // The host holds what it has just restored: the nudge that the restore's
    // own changes of watched keys set going (or one still waiting from before,
    // on the timer or on the notifier's own thread)
    // would make it see an edit nobody made, mark the project changed and then
    // save a state other than the one it restored. A preset load is an edit and
    // nudges as usual.
    if (fromHost)
        hostNotifier.cancelPendingNudge();
}

void Zelvanto3AudioProcessor::applyAtOnce (const juce::ValueTree& newState)
{
    const ScopedRestore restore (*this);

    // The hosted instrument is dealt with by restoreFromState on the message
    // thread: unloading it writes "plugin" in the state tree, which belongs there.
    // From now until the instrument before is gone a save stores the instrument
    // this state names, with the state it brought, never the one still loaded.
    hostedInstrument.expectRestore (newState["plugin"].toString(), newState["pluginblob"].toString());

    // A save from now on gives back this state, even before the tree is in place.
    stateSnapshot.rebuildFrom (newState);

    for (const auto& child : newState)
    {
        if (! child.hasType ("PARAM"))
            continue;

        auto* parameter = valueTreeState.getParameter (child.getProperty ("id").toString());
        auto* raw = valueTreeState.getRawParameterValue (child.getProperty ("id").toString());

        if (parameter == nullptr || raw == nullptr)
            continue;

        const auto value = (float) child.getProperty ("value", raw->load());
        if (value != raw->load())
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // The tables follow the new parameters and the new tree's curves and chords
    // at once; the engine's wiring reads the tree it is given.
    noteParameters.refreshTables();
    auto tree = newState;   // the listeners take a non-const tree; this is a handle, not a copy
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto key = tree.getPropertyName (i);
        noteParameters.valueTreePropertyChanged (tree, key);
        for (auto* lane : laneParameters)
            lane->valueTreePropertyChanged (tree, key);
    }

    // Keys the new state lacks were never announced: the chords come from it whole.
    noteParameters.rebuildChords (newState);

    stateDenominator = TimeSignature::denominatorOf (newState);

    if (newState.hasProperty ("midiClip"))
        restoreMidiClip (newState["midiClip"].toString());
}

void Zelvanto3AudioProcessor::restoreFromState()
{
    auto& state = valueTreeState.state;
    stateSnapshot.rebuildFrom (state);

    // Listeners (note creator, lanes, host notifier, an open editor) learn the new
    // values; a listener may add properties, which are announced as well.
    for (int i = 0; i < state.getNumProperties(); ++i)
        state.sendPropertyChangeMessage (state.getPropertyName (i));

    // Whatever order the chord keys came in, and whichever were missing.
    noteParameters.rebuildChords (state);

    if (state.hasProperty ("midiClip") && ! audioPartAlreadyApplied)
        restoreMidiClip (state["midiClip"].toString());

    restoreHostedInstrument();
    readStateForAudio();
}

void Zelvanto3AudioProcessor::restoreHostedInstrument()
{
    auto& state = valueTreeState.state;
    const auto name = state["plugin"].toString();

    // The MIDI-effect flavour never hosts an instrument: a saved one is dropped.
    if (! hostsInstruments() || name.isEmpty())
    {
        if (state.hasProperty ("plugin"))
        {
            state.removeProperty ("plugin", nullptr);
            state.removeProperty ("pluginblob", nullptr);
        }

        unloadHostedPlugin (false);
        return;
    }

    // An instrument the list lacks (a project opened before the first scan) or
    // cannot open stays named in the state with its own state, so the next save
    // keeps the user's choice; it is loaded once a scan finds it.
    const auto result = hostedInstrument.restore (knownPluginList, name, state["pluginblob"].toString(),
                                                  hostedInstrumentSetup());

    if (result == HostedInstrument::RestoreResult::notListed)
        notifications.showError ("The instrument \"" + name + "\" is not among the scanned plug-ins. It stays in this project "
                                 "and is loaded as soon as a scan of the plug-in folders finds it.");
    else if (result == HostedInstrument::RestoreResult::failed)
        notifications.showError ("The instrument \"" + name + "\" could not be opened. It stays in this project "
                                 "and is loaded as soon as it can be opened again.");
}

void Zelvanto3AudioProcessor::storeHostedPluginState()
{
    auto& state = valueTreeState.state;
    juce::String instrumentName, instrumentState;
    const auto action = hostedInstrument.getStateForSave (instrumentName, instrumentState);

    // "plugin" is the loader's to write; here only the state that goes with
    // the instrument the tree names. While a restore on its way names another,
    // the tree keeps both as they are until that restore replaces them.
    if (instrumentName == state["plugin"].toString())
    {
        if (action == HostedInstrument::SaveAction::write && instrumentState.isNotEmpty())
            state.setProperty ("pluginblob", instrumentState, nullptr);
        else
            state.removeProperty ("pluginblob", nullptr);
    }

    state.setProperty ("ppq", (double) MusicalTime::ticksPerQuarterNote, nullptr);
}

bool Zelvanto3AudioProcessor::loadHostedPlugin (int index)
{
    if (! hostsInstruments())
    {
        unloadHostedPlugin (false);
        return false;
    }

    return hostedInstrument.load (knownPluginList, index, hostedInstrumentSetup());
}

bool Zelvanto3AudioProcessor::loadHostedPlugin (const juce::PluginDescription& description)
{
    if (! hostsInstruments())
    {
        unloadHostedPlugin (false);
        return false;
    }

    return hostedInstrument.load (knownPluginList, description, hostedInstrumentSetup());
}

void Zelvanto3AudioProcessor::unloadHostedPlugin (bool resetMacros)
{
    hostedInstrument.unload();

    // After the instrument is gone, so the macros going to 0 reach no instrument.
    if (resetMacros)
        macroLearn.resetMappings();
}

HostedInstrument::Setup Zelvanto3AudioProcessor::hostedInstrumentSetup()
{
    return { lastSampleRate, lastBlockSize, getPlayHead() };
}

void Zelvanto3AudioProcessor::hostedInstrumentLoaded (juce::AudioPluginInstance& instrument, const juce::String& name)
{
    valueTreeState.state.setProperty ("plugin", name, nullptr);
    macroLearn.discardPendingMacros();

    // How parameter moves inside the instrument reach the macro learn.
    instrument.addListener (this);

    // A copy of the watchers: a watcher may go while it is told.
    for (auto* watcher : juce::Array<InstrumentWatcher*> (instrumentWatchers.getListeners()))
        if (instrumentWatchers.contains (watcher))
            watcher->hostedInstrumentArrived();
}

void Zelvanto3AudioProcessor::hostedInstrumentUnloading (juce::AudioPluginInstance& instrument, bool stillWanted)
{
    // A window on its editor goes first: the editor must not outlive the instrument.
    instrumentWatchers.call ([&instrument] (InstrumentWatcher& w) { w.hostedInstrumentGoing (instrument); });

    instrument.removeListener (this);
    macroLearn.discardPendingMacros();

    if (! stillWanted)
        valueTreeState.state.removeProperty ("plugin", nullptr);
}

bool Zelvanto3AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The instrument takes any mono or stereo arrangement. Accepting every layout
    // made VST2 hosts give it 64 inputs and 64 outputs (the wrapper offers the
    // largest count a processor accepts).
    if (flavour == Flavour::instrument)
    {
        auto atMostStereo = [] (const juce::Array<juce::AudioChannelSet>& buses)
        {
            for (auto& set : buses)
                if (set.size() > 2)
                    return false;
            return true;
        };
        return atMostStereo (layouts.inputBuses) && atMostStereo (layouts.outputBuses);
    }

    // A MIDI effect has no buses at all, and the layout without buses is the only
    // one it can be given; everything else must be matching mono or stereo.
    if (layouts.inputBuses.isEmpty() && layouts.outputBuses.isEmpty())
        return true;

    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in.size() == 1 || in.size() == 2);
}

//==============================================================================
void Zelvanto3AudioProcessor::handlePendingWork()
{
    // What automation changed off this thread: the tables, the chord 0 text
    // and the legato pair.
    noteParameters.handlePendingWork();

    // Without blocks coming (a stopped host engine, or before the first
    // prepareToPlay) the request is let go here.
    if (loopGenerator.isBusy())
        loopGenerator.startWorker();
    if (generationWakePending.exchange (false))
        loopGenerator.wake();

    // The audio thread logs nothing: it only raises the flag, once.
    if (swingGenerator.takeDroppedEventsReport())
        juce::Logger::writeToLog ("ERROR: MIDI events were dropped: "
                                  + juce::String (SwingGenerator::maxPendingEvents)
                                  + " were waiting to go out, more than the host's blocks could take (at most "
                                  + juce::String (MidiBlockOutput::capacity)
                                  + " each). A dropped note-on took its note-off along; every note that went out was ended.");
}

void Zelvanto3AudioProcessor::followHost()
{
    // Loops the audio thread has finished with are freed here, never there.
    loopPlayback.releaseRetiredLoops();

    // Until a host reports a time signature there is none to follow: the
    // state keeps the one it was restored or loaded with.
    const auto info = getPositionInfo();
    if (info.timeSigNumerator == 0 && info.timeSigDenominator == 0)
        return;

    auto n = info.timeSigNumerator;
    auto d = info.timeSigDenominator;
    if (n < 1 || n > 1000) n = 4;
    if (d < 1 || d > 1000) d = 4;

    auto& state = valueTreeState.state;
    if ((float) state.getProperty ("deno") != (float) d)
        state.setProperty ("deno", d, nullptr);
    if ((float) state.getProperty ("nume") != (float) n)
        state.setProperty ("nume", n, nullptr);
}

void Zelvanto3AudioProcessor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Messages of the preset manager have no effect here.
    if (source != &knownPluginList)
        return;

    // A scan's list that cannot be saved is said once, not again for the
    // second change message its pruning sends, until a save works.
    const auto saved = KnownPluginListStore::listChanged (knownPluginList, *settings);
    if (saved.failed() && saved.getErrorMessage() != lastListSaveError)
        notifications.showError (saved.getErrorMessage());
    lastListSaveError = saved.getErrorMessage();

    // A restored instrument that the list lacked may be there now.
    const auto wanted = hostedInstrument.getWantedName();
    if (hostsInstruments() && wanted.isNotEmpty() && hostedInstrument.loadWanted (knownPluginList, hostedInstrumentSetup()))
        juce::Logger::writeToLog ("The instrument \"" + wanted + "\" that this project uses was found and loaded");
}

void Zelvanto3AudioProcessor::parameterMoved (int index, float newValue)
{
    if (index == loopLengthPlace)
    {
        sequenceViewNeedsUpdate = true;
    }
    else if (index == generatePlace)
    {
        const auto pressed = generateParam->load() != 0.0f;

        // Only the rising edge starts a generation; a start while one runs starts
        // nothing. A restore or preset load only puts the saved value back: it
        // must never replace the saved loop by a new one. This may run on the
        // audio thread, so the worker is only woken.
        if (pressed && ! generateWasOn.load() && ! restoring.isRaisedOnThisThread())
        {
            isGenerating = true;

            if (loopGenerator.requestGeneration (juce::MessageManager::existsAndIsLockedByCurrentThread()))
                generationWakePending = true;
        }

        generateWasOn = pressed;
    }
    else if (hostsInstruments())
    {
        macroLearn.macroMoved (index - firstMacroPlace, newValue);
    }
}

void Zelvanto3AudioProcessor::loopGenerated (FlatLoop::Shared loop)
{
    isGenerating = false;
    setMidiClip (std::move (loop), true);
}

void Zelvanto3AudioProcessor::setMidiClip (const juce::MidiMessageSequence& sequence, bool addToHistory)
{
    setMidiClip (limitedToItsLength (FlatLoop::share (FlatLoop::fromSequence (sequence))), addToHistory);
}

FlatLoop::Shared Zelvanto3AudioProcessor::limitedToItsLength (FlatLoop::Shared loop)
{
    // A loop from outside holds no more than the densest generation makes for
    // the loop length it is played at.
    const auto quarterNotes = 4.0 / (double) stateDenominator.load() * (double) loopLengthParam->load();
    auto kept = LoopDensityLimit::cut (loop, quarterNotes);

    if (kept != loop)
        notifications.showNotice ("The loop holds " + juce::String (loop->getNumEvents()) + " events, more than "
                                  + juce::String (LoopDensityLimit::maxEventsFor (quarterNotes))
                                  + " for its length: what lies beyond was cut");
    return kept;
}

void Zelvanto3AudioProcessor::restoreMidiClip (const juce::String& text)
{
    loopStore.clearHistory();

    // A text this program saved is the loop's own: the state and the store keep
    // the one string, and nothing writes it again.
    bool textIsLoopsOwn = false;
    const auto loop = FlatLoop::share (loopFromString (text, &textIsLoopsOwn));
    auto kept = limitedToItsLength (loop);
    const auto ownText = textIsLoopsOwn && kept == loop ? text : juce::String();
    setMidiClip (std::move (kept), true, ownText);
}

void Zelvanto3AudioProcessor::setMidiClip (FlatLoop::Shared loop, bool addToHistory, const juce::String& ownText)
{
    isGenerating = false;

    if (loop == nullptr)
        loop = std::make_shared<const FlatLoop>();

    // Playback first: a save shows the current loop, so once a save holds this
    // loop, the next block plays it.
    loopPlayback.install (loop);

    loopStore.setCurrent (loop, ownText);

    // The state tree belongs to the message thread; from any other thread the
    // write of "midiClip" follows there, while the loop plays at once.
    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();

    sequenceViewNeedsUpdate = true;

    if (addToHistory)
        loopStore.addToHistory (std::move (loop));
}

void Zelvanto3AudioProcessor::stepHistory (int step)
{
    setMidiClip (loopStore.stepHistory (step), false);
}

void Zelvanto3AudioProcessor::handleAsyncUpdate()
{
    valueTreeState.state.setProperty ("midiClip", loopStore.writeCurrentText(), nullptr);
}

juce::AudioPlayHead::CurrentPositionInfo Zelvanto3AudioProcessor::getPositionInfo() const
{
    const juce::SpinLock::ScopedLockType sl (positionLock);
    return positionInfo;
}

void Zelvanto3AudioProcessor::setLoopTextWriter (LoopStore::TextWriter writer)
{
    loopStore.setTextWriter (std::move (writer));
}

void Zelvanto3AudioProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == valueTreeState.state)
        stateSnapshot.propertyChanged (tree, property);

    if (property == juce::Identifier ("deno"))
        readStateForAudio();

    if (hostsInstruments())
        macroLearn.statePropertyChanged (tree, property);
}

void Zelvanto3AudioProcessor::valueTreeRedirected (juce::ValueTree&)
{
    // Only the state owner replaces the tree, and it has the processor follow.
}
void Zelvanto3AudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue)
{
    // Any thread, the audio thread included: MacroLearn neither waits nor allocates,
    // and leaves its state write to the message thread.
    macroLearn.instrumentParameterChanged (parameterIndex, newValue);
}
void Zelvanto3AudioProcessor::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) {}
