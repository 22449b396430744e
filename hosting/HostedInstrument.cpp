#include "HostedInstrument.h"

HostedInstrument::HostedInstrument()
{
    pluginFormatManager.addFormat (new juce::VSTPluginFormat());
    sizeBuffers (preparedBlockSize);
}

HostedInstrument::~HostedInstrument()
{
    stopTimer();
}

void HostedInstrument::setListener (Listener* newListener) noexcept
{
    const juce::ScopedLock sl (hostedPluginLock);
    listener = newListener;
}

void HostedInstrument::sizeBuffers (int maxBlockSize)
{
    const auto channels = hostedPlugin != nullptr
                              ? juce::jmax (hostedPlugin->getTotalNumInputChannels(), hostedPlugin->getTotalNumOutputChannels())
                              : 0;
    instrumentBuffer.setSize (juce::jmax (2, channels), juce::jmax (1, maxBlockSize));
    instrumentMidi.ensureSize (midiBytesReserved);
    spareMidi.ensureSize (midiBytesReserved);
    roomyMidiStorage[0] = instrumentMidi.data.getRawDataPointer();
    roomyMidiStorage[1] = spareMidi.data.getRawDataPointer();
}

void HostedInstrument::keepMidiRoom() noexcept
{
    const auto* storage = instrumentMidi.data.getRawDataPointer();

    if (storage != roomyMidiStorage[0] && storage != roomyMidiStorage[1])
        instrumentMidi.swapWith (spareMidi);
}

//==============================================================================
void HostedInstrument::clearForNewLoadLocked()
{
    {
        const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
        wantedName.clear();
        wantedStateText.clear();
    }

    // The current instrument goes before the new one is looked up.
    unloadLocked (false);
}

bool HostedInstrument::load (juce::KnownPluginList& list, int index, const Setup& setup)
{
    const juce::ScopedLock sl (hostedPluginLock);
    clearForNewLoadLocked();
    return loadLocked (list, index, setup);
}

bool HostedInstrument::load (juce::KnownPluginList& list, const juce::PluginDescription& description, const Setup& setup)
{
    const juce::ScopedLock sl (hostedPluginLock);
    clearForNewLoadLocked();

    // The list's own entry, taken from one copy of the list: a scan adding
    // entries meanwhile moves indexes, never this entry.
    for (const auto& listed : list.getTypes())
        if (listed.isDuplicateOf (description))
            return createLocked (listed, setup);

    return false;
}

bool HostedInstrument::loadLocked (juce::KnownPluginList& list, int index, const Setup& setup,
                                   const juce::String& stateToGive)
{
    const auto types = list.getTypes();
    if (! juce::isPositiveAndBelow (index, types.size()))
        return false;

    return createLocked (types.getReference (index), setup, stateToGive);
}

bool HostedInstrument::createLocked (const juce::PluginDescription& description, const Setup& setup,
                                     const juce::String& stateToGive)
{
    hostedPluginReady = false;

    juce::String error;
    auto instance = pluginFormatManager.createPluginInstance (description, setup.sampleRate,
                                                              setup.blockSize, error);

    // An instance that came with an error is not trusted: it is neither kept,
    // prepared nor announced.
    if (instance == nullptr || error.isNotEmpty())
        return false;

    instance->enableAllBuses();
    instance->setRateAndBufferSizeDetails (setup.sampleRate, setup.blockSize);
    instance->prepareToPlay (setup.sampleRate, setup.blockSize);
    instance->setPlayHead (setup.playHead);

    juce::PluginDescription own;
    instance->fillInPluginDescription (own);

    // A save on a host's thread may come as soon as the instrument is here:
    // until it holds the state it is about to be given, that state is what a
    // save stores, and the instrument itself is not asked (it would be in the
    // middle of taking that state, or give the sound it starts with). The name
    // comes with it, so a save never pairs it with another instrument's state.
    {
        const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
        hostedPlugin = std::move (instance);
        settlingStateText = stateToGive;
        loadedName = own.name;
    }

    preparedBlockSize = setup.blockSize;
    sizeBuffers (preparedBlockSize);
    startTimer (readyDelayMilliseconds);

    if (listener != nullptr)
        listener->hostedInstrumentLoaded (*hostedPlugin, own.name);

    return true;
}

void HostedInstrument::unload()
{
    const juce::ScopedLock sl (hostedPluginLock);
    {
        const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
        wantedName.clear();
        wantedStateText.clear();
    }

    unloadLocked (false);
    endExpectedRestore();
}

void HostedInstrument::unloadLocked (bool stillWanted)
{
    hostedPluginReady = false;

    // Out of reach before it is released: a save on a host's thread meanwhile
    // neither stores the state of an instrument on its way out nor waits for
    // it (the framework holds an instrument's own lock through each call into
    // it, its release included).
    std::unique_ptr<juce::AudioPluginInstance> leaving;
    {
        const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
        leaving = std::move (hostedPlugin);
        settlingStateText.clear();
        loadedName.clear();
    }

    if (leaving == nullptr)
        return;

    leaving->releaseResources();

    // Told once it is no longer the hosted instrument, so what the listener
    // changes (the state's "plugin") is seen with no instrument loaded.
    if (listener != nullptr)
        listener->hostedInstrumentUnloading (*leaving, stillWanted);

    // Nothing can reach it any more: deleted outside the lifetime lock, so a save
    // waits no longer than the move above.
    leaving.reset();
}

//==============================================================================
HostedInstrument::RestoreResult HostedInstrument::restore (juce::KnownPluginList& list, const juce::String& name,
                                                           const juce::String& stateText, const Setup& setup)
{
    const juce::ScopedLock sl (hostedPluginLock);
    {
        const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
        wantedName = name;
        wantedStateText = stateText;
    }

    // The instrument of the state before goes; the restored state keeps its
    // name. Saves store the restored state all along: the expected one until
    // the instrument before is out of reach, the wanted one from then on.
    unloadLocked (true);
    endExpectedRestore();

    int index = -1;
    if (loadWantedLocked (list, setup, index))
        return RestoreResult::loaded;

    return index < 0 ? RestoreResult::notListed : RestoreResult::failed;
}

bool HostedInstrument::loadWanted (juce::KnownPluginList& list, const Setup& setup)
{
    const juce::ScopedLock sl (hostedPluginLock);

    if (hostedPlugin != nullptr || getWantedName().isEmpty())
        return false;

    int index = -1;
    return loadWantedLocked (list, setup, index);
}

bool HostedInstrument::loadWantedLocked (juce::KnownPluginList& list, const Setup& setup, int& index)
{
    juce::String name, stateText;
    {
        const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
        name = wantedName;
        stateText = wantedStateText;
    }

    index = indexOfFirstNamed (list, name);
    if (index < 0)
        return false;

    // Only a state that decodes to something reaches the instrument: a missing
    // or damaged one leaves it as it starts.
    juce::MemoryBlock state;
    const auto handedOver = decodeState (stateText, state);

    if (! loadLocked (list, index, setup, handedOver ? stateText : juce::String()))
        return false;

    if (handedOver)
        hostedPlugin->setStateInformation (state.getData(), (int) state.getSize());

    const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
    wantedName.clear();
    wantedStateText.clear();
    return true;
}

juce::String HostedInstrument::getWantedName() const
{
    const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
    return wantedName;
}

//==============================================================================
void HostedInstrument::prepareToPlay (double sampleRate, int maxBlockSize)
{
    const juce::ScopedLock sl (hostedPluginLock);

    if (hostedPlugin != nullptr)
    {
        hostedPlugin->setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
        hostedPlugin->prepareToPlay (sampleRate, maxBlockSize);
    }

    preparedBlockSize = maxBlockSize;
    sizeBuffers (preparedBlockSize);
}

void HostedInstrument::releaseResources()
{
    const juce::ScopedLock sl (hostedPluginLock);

    if (hostedPlugin != nullptr)
        hostedPlugin->releaseResources();
}

//==============================================================================
HostedInstrument::SaveAction HostedInstrument::getStateForSave (juce::String& name, juce::String& stateText)
{
    const juce::ScopedLock lifetime (hostedPluginLifetimeLock);

    const auto store = [&] (const juce::String& n, const juce::String& text)
    {
        name = n;
        stateText = text;
        return n.isEmpty() ? SaveAction::remove : SaveAction::write;
    };

    if (restoreExpected)
        return store (expectedName, expectedStateText);

    // Waiting for a scan, or between the instrument before and the new one.
    if (hostedPlugin == nullptr)
        return store (wantedName, wantedStateText);

    // Settling after a restore: what it was given is what it holds.
    if (! hostedPluginReady && settlingStateText.isNotEmpty())
    {
        name = loadedName;
        stateText = settlingStateText;
        return SaveAction::write;
    }

    juce::MemoryBlock state;
    hostedPlugin->getStateInformation (state);
    name = loadedName;
    stateText = state.toBase64Encoding();
    return SaveAction::write;
}

void HostedInstrument::expectRestore (const juce::String& name, const juce::String& stateText)
{
    const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
    expectedName = name;
    expectedStateText = stateText;
    restoreExpected = true;
}

void HostedInstrument::endExpectedRestore()
{
    const juce::ScopedLock lifetime (hostedPluginLifetimeLock);
    restoreExpected = false;
    expectedName.clear();
    expectedStateText.clear();
}

//==============================================================================
void HostedInstrument::timerCallback()
{
    stopTimer();

    const juce::ScopedLock sl (hostedPluginLock);
    hostedPluginReady = hostedPlugin != nullptr;
}

int HostedInstrument::indexOfFirstNamed (const juce::KnownPluginList& list, const juce::String& name)
{
    const auto types = list.getTypes();

    for (int i = 0; i < types.size(); ++i)
        if (types.getReference (i).name == name)
            return i;

    return -1;
}

bool HostedInstrument::decodeState (const juce::String& text, juce::MemoryBlock& state)
{
    state.reset();

    // The decoder makes room for the byte count the text declares before it
    // reads a character: a count the characters cannot hold is refused first.
    const auto dot = text.indexOfChar ('.');
    if (dot <= 0 || dot > 10)
        return false;

    const auto declared = text.substring (0, dot).getLargeIntValue();
    const auto representable = (juce::int64) (text.length() - dot - 1) * 6 / 8 + 1;
    if (declared <= 0 || declared > representable)
        return false;

    return state.fromBase64Encoding (text) && state.getSize() > 0;
}
