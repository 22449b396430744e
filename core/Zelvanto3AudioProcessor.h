#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

#include "ErrorLog.h"
#include "CrashHandler.h"
#include "SettingsFile.h"

/** The processor the host talks to: one per plug-in instance.

    Both flavours are this one class; the flavour is fixed at construction. The
    MIDI-effect flavour has no audio buses and never hosts an instrument; the
    instrument flavour has a stereo input and output (off by default) and hosts
    one VST2 instrument.
*/
class Zelvanto3AudioProcessor  : public juce::AudioProcessor,
                                 public juce::ChangeListener,
                                 public juce::ValueTree::Listener,
                                 public juce::AudioProcessorValueTreeState::Listener,
                                 public juce::AudioProcessorListener,
                                 public juce::MultiTimer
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

    /** The word the error log's header uses for the format this instance runs in. */
    juce::String getFormatWord() const;

    static constexpr const char* versionString = "3.0.5";

    //==============================================================================
    int macroMap[8];
    juce::AudioPlayHead::CurrentPositionInfo positionInfo;
    juce::AudioProcessorValueTreeState valueTreeState;
    std::atomic<bool> sequenceViewNeedsUpdate { true };
    std::atomic<bool> isGenerating { false };
    juce::AudioPluginFormatManager pluginFormatManager;
    juce::KnownPluginList knownPluginList;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<juce::AudioPluginInstance> hostedPlugin;
    std::atomic<bool> hostedPluginReady { false };
    juce::Array<juce::MidiMessageSequence> sequenceHistory;
    int historyIndex = 0;
    juce::StringArray loopModeNames;
    std::atomic<int> currentLoopMode { -1 };
    int lastThruState = -1;
    ErrorLog errorLog;
    juce::NormalisableRange<float> loopLengthRange;
    juce::uint32 stateLoadTime = 0;
    double lastSampleRate = 0.0;
    int lastBlockSize = 0;
    juce::MidiMessageSequence currentSequence;
    juce::Array<juce::uint8> pendingLearnCCs;
    juce::Array<juce::uint8> heldNotes;
    bool generateWasOn = false;
    juce::CriticalSection hostedPluginLock;
    int pendingMacroMap = -1;
    int pendingMacroUnmap = -1;

private:
    static BusesProperties busesFor (Flavour);
    void setupParameters();

    const Flavour flavour;
    std::unique_ptr<CrashHandler> crashHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Zelvanto3AudioProcessor)
};
