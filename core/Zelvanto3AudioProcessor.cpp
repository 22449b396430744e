/*
 * Construction, teardown and the host-facing callbacks of the plug-in's processor. The constructor
 * picks the buses by flavour, registers the processor as listener on the state tree, the
 * known-plug-in list and a fixed set of parameters, seeds the tree with a default 960-ppq 4/4
 * timing and the version, and starts timer 0. On the audio thread processBlock only copies the
 * host's position into positionInfo; every 100 ms the timer copies that position's time signature
 * into the tree on the message thread. The destructor stops the timer first and then removes each
 * listener the constructor added.
 */
#include "Zelvanto3AudioProcessor.h"
#include "ParameterSet.h"

namespace
{
    // One list drives both adding and removing the macro parameter listeners, so the constructor
    // and destructor always cover the same eight ids.
    const juce::StringArray macroIds { "macro1", "macro2", "macro3", "macro4",
                                       "macro5", "macro6", "macro7", "macro8" };
}

juce::AudioProcessor::BusesProperties Zelvanto3AudioProcessor::busesFor (Flavour f)
{
    // No buses at all for the MIDI effect; isBusesLayoutSupported accepts exactly this empty
    // layout for it.
    if (f == Flavour::midiEffect)
        return BusesProperties();

    // The last argument leaves both stereo buses disabled until the host turns them on.
    return BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), false)
                            .withOutput ("Output", juce::AudioChannelSet::stereo(), false);
}

Zelvanto3AudioProcessor::Zelvanto3AudioProcessor (Flavour flavourToUse)
    : juce::AudioProcessor (busesFor (flavourToUse)),
      valueTreeState (*this, nullptr),
      flavour (flavourToUse)
{
    std::fill (std::begin (macroMap), std::end (macroMap), -1);
    // Until the host reports a position, the timer reads the 4/4 this default holds.
    positionInfo.resetToDefault();

    // The log becomes the current logger only now, so what earlier members logged
    // went to the logger that was current before this instance.
    errorLog.install (getFormatWord());
    crashHandler = std::make_unique<CrashHandler> (errorLog.getLogFile());

    // One seed per construction; every generation run reseeds on its own.
    std::srand ((unsigned int) juce::Time::currentTimeMillis());

    loopModeNames = { "Loop", "Freestyle", "Trigger", "Off" };
    isGenerating = false;
    lastThruState = -1;

    settings = std::make_unique<SettingsFile>();

    hostedPlugin.reset();
    knownPluginList.addChangeListener (this);
    hostedPluginReady = false;

    pluginFormatManager.addFormat (new juce::VSTPluginFormat());

    if (auto xml = juce::parseXML (settings->getUserSettings()->getValue ("pluginList")))
        knownPluginList.recreateFromXml (*xml);

    historyIndex = 0;
    sequenceViewNeedsUpdate = true;
    generateWasOn = false;
    pendingLearnCCs.clearQuick();
    setupParameters();

    // The tree is replaced before the listener is added, so the listener sits on the tree the
    // properties below are written to.
    valueTreeState.state = juce::ValueTree ("PluginTree");

    valueTreeState.state.addListener (this);
    valueTreeState.addParameterListener ("looplength", this);
    valueTreeState.addParameterListener ("generate", this);
    for (auto& id : macroIds)
        valueTreeState.addParameterListener (id, this);

    // Defaults for a fresh instance; the timer overwrites "nume" and "deno" with whatever the host
    // reports.
    valueTreeState.state.setProperty ("ppq", 960.0, nullptr);
    valueTreeState.state.setProperty ("nume", 4, nullptr);
    valueTreeState.state.setProperty ("deno", 4, nullptr);
    valueTreeState.state.setProperty ("version", versionString, nullptr);

    startTimer (0, 100);
}

Zelvanto3AudioProcessor::~Zelvanto3AudioProcessor()
{
    // Stopping the timer first keeps timerCallback from touching the tree while listeners and
    // members are being taken down.
    stopTimer (0);
    valueTreeState.state.removeListener (this);
    knownPluginList.removeChangeListener (this);

    if (hostedPlugin != nullptr)
    {
        // The listener is removed before the instrument is destroyed, so it cannot call back into
        // a processor in teardown.
        hostedPlugin->removeListener (this);
        hostedPlugin.reset();
    }

    valueTreeState.removeParameterListener ("looplength", this);
    valueTreeState.removeParameterListener ("generate", this);
    for (auto& id : macroIds)
        valueTreeState.removeParameterListener (id, this);

    // The crash handler goes before the log whose file it writes to.
    crashHandler.reset();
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
    lastSampleRate = sampleRate;
    lastBlockSize = samplesPerBlock;
    currentLoopMode = -1;
}

void Zelvanto3AudioProcessor::releaseResources() {}

void Zelvanto3AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ignoreUnused (buffer, midi);

    // A host without a play head, or one whose query fails, leaves positionInfo at the last
    // position it reported.
    if (auto* playHead = getPlayHead())
    {
        juce::AudioPlayHead::CurrentPositionInfo info;
        JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
        if (playHead->getCurrentPosition (info))
            positionInfo = info;
        JUCE_END_IGNORE_WARNINGS_GCC_LIKE
    }
}

void Zelvanto3AudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double Zelvanto3AudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool Zelvanto3AudioProcessor::acceptsMidi() const             { return true; }
bool Zelvanto3AudioProcessor::producesMidi() const            { return true; }
bool Zelvanto3AudioProcessor::isMidiEffect() const            { return flavour == Flavour::midiEffect; }

juce::AudioProcessorEditor* Zelvanto3AudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool Zelvanto3AudioProcessor::hasEditor() const  { return true; }

//==============================================================================
int Zelvanto3AudioProcessor::getNumPrograms()                 { return 1; }
int Zelvanto3AudioProcessor::getCurrentProgram()              { return -1; }
void Zelvanto3AudioProcessor::setCurrentProgram (int)         {}
const juce::String Zelvanto3AudioProcessor::getProgramName (int)  { return "Preset Error"; }
void Zelvanto3AudioProcessor::changeProgramName (int, const juce::String&) {}

void Zelvanto3AudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void Zelvanto3AudioProcessor::setStateInformation (const void*, int) {}

bool Zelvanto3AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // The instrument flavour takes any layout the host offers.
    if (flavour == Flavour::instrument)
        return true;

    // A MIDI effect has no buses at all, and the layout without buses is the only
    // one it can be given; everything else must be matching mono or stereo.
    if (layouts.inputBuses.isEmpty() && layouts.outputBuses.isEmpty())
        return true;

    // Example: mono in with mono out passes, as does stereo with stereo; stereo in with mono out,
    // or 5.1 on both sides, is refused.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in.size() == 1 || in.size() == 2);
}

//==============================================================================
void Zelvanto3AudioProcessor::timerCallback (int timerID)
{
    if (timerID != 0)
        return;

    // A numerator or denominator outside 1 to 1000, such as 0 from a host that sends no signature,
    // becomes 4, so the tree never holds an unusable time signature.
    auto n = positionInfo.timeSigNumerator;
    auto d = positionInfo.timeSigDenominator;
    if (n < 1 || n > 1000) n = 4;
    if (d < 1 || d > 1000) d = 4;

    auto& state = valueTreeState.state;
    // Written only when the value differs, so the tree's listeners hear no change every 100 ms
    // while the signature stays put.
    if ((float) state.getProperty ("deno") != (float) d)
        state.setProperty ("deno", d, nullptr);
    if ((float) state.getProperty ("nume") != (float) n)
        state.setProperty ("nume", n, nullptr);
}

void Zelvanto3AudioProcessor::changeListenerCallback (juce::ChangeBroadcaster*) {}
void Zelvanto3AudioProcessor::parameterChanged (const juce::String&, float) {}
void Zelvanto3AudioProcessor::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) {}
void Zelvanto3AudioProcessor::valueTreeRedirected (juce::ValueTree&) {}
void Zelvanto3AudioProcessor::audioProcessorParameterChanged (juce::AudioProcessor*, int, float) {}
void Zelvanto3AudioProcessor::audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) {}
