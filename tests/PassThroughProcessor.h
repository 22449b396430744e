/*
 * Leaves audio and MIDI untouched and has no editor, one unnamed program and no saved state, while
 * declaring itself a MIDI effect that takes and produces MIDI. The only data it keeps is the name
 * given at construction, which getName returns.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A processor that does nothing: the baseline the benchmark compares against,
    and the base of the small parameter-tree processors the tests use.
*/
class PassThroughProcessor  : public juce::AudioProcessor
{
public:
    /* BusesProperties() is given no buses, so the processor has no audio inputs or outputs. */
    explicit PassThroughProcessor (const juce::String& nameToUse = "PassThrough")
        : juce::AudioProcessor (BusesProperties()), name (nameToUse) {}

    const juce::String getName() const override                         { return name; }
    void prepareToPlay (double, int) override                           {}
    void releaseResources() override                                    {}
    /* The MIDI buffer is left as it came in, so incoming events go out unchanged. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                        { return 0.0; }
    bool acceptsMidi() const override                                   { return true; }
    bool producesMidi() const override                                  { return true; }
    bool isMidiEffect() const override                                  { return true; }
    juce::AudioProcessorEditor* createEditor() override                 { return nullptr; }
    bool hasEditor() const override                                     { return false; }
    int getNumPrograms() override                                       { return 1; }
    int getCurrentProgram() override                                    { return 0; }
    void setCurrentProgram (int) override                               {}
    const juce::String getProgramName (int) override                    { return {}; }
    void changeProgramName (int, const juce::String&) override          {}
    /* Writes nothing into the block, and the next override ignores whatever data it is given, so a
       save and restore round trip carries no state. */
    void getStateInformation (juce::MemoryBlock&) override              {}
    void setStateInformation (const void*, int) override                {}

private:
    juce::String name;
};
