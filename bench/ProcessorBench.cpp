// Cost of one block of the processor, side by side with a pass-through processor
// built with the same JUCE and the same flags.

#include <benchmark/benchmark.h>

#include "core/Zelvanto3AudioProcessor.h"
#include "core/DataFolders.h"

namespace
{
    class PassThroughProcessor  : public juce::AudioProcessor
    {
    public:
        PassThroughProcessor() : juce::AudioProcessor (BusesProperties()) {}

        const juce::String getName() const override                    { return "PassThrough"; }
        void prepareToPlay (double, int) override                      {}
        void releaseResources() override                               {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override                   { return 0.0; }
        bool acceptsMidi() const override                              { return true; }
        bool producesMidi() const override                             { return true; }
        bool isMidiEffect() const override                             { return true; }
        juce::AudioProcessorEditor* createEditor() override            { return nullptr; }
        bool hasEditor() const override                                { return false; }
        int getNumPrograms() override                                  { return 1; }
        int getCurrentProgram() override                               { return 0; }
        void setCurrentProgram (int) override                          {}
        const juce::String getProgramName (int) override               { return {}; }
        void changeProgramName (int, const juce::String&) override     {}
        void getStateInformation (juce::MemoryBlock&) override         {}
        void setStateInformation (const void*, int) override           {}
    };

    class RollingPlayHead  : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override  { return info; }

        void advance (int samples, double sampleRate)
        {
            position += samples;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setIsPlaying (true);
            info.setTimeInSamples (position);
            info.setPpqPosition ((double) position / sampleRate * 2.0);
        }

        PositionInfo info;
        juce::int64 position = 0;
    };

    /** Keeps the benchmark away from the real user's files. */
    struct BenchFolders
    {
        BenchFolders()
        {
            root.createDirectory();
            ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
            DataFolders::setFactoryDataRoot (root.getChildFile ("factory"));
        }
        ~BenchFolders() { root.deleteRecursively(); }

        juce::File root { juce::File::createTempFile ("zv3bench") };
    };

    template <typename Processor, typename... Args>
    void runBlocks (benchmark::State& state, Args... args)
    {
        BenchFolders folders;
        Processor processor (args...);
        const auto blockSize = (int) state.range (0);
        constexpr double sampleRate = 48000.0;

        RollingPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.enableAllBuses();
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (auto _ : state)
        {
            playHead.advance (blockSize, sampleRate);
            midi.clear();
            processor.processBlock (audio, midi);
            benchmark::DoNotOptimize (midi.getNumEvents());
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
        processor.releaseResources();
    }

    void BM_Block_PassThrough (benchmark::State& state)
    {
        runBlocks<PassThroughProcessor> (state);
    }

    void BM_Block_Zelvanto3_MidiEffect (benchmark::State& state)
    {
        runBlocks<Zelvanto3AudioProcessor> (state, Zelvanto3AudioProcessor::Flavour::midiEffect);
    }

    void BM_Block_Zelvanto3_Instrument (benchmark::State& state)
    {
        runBlocks<Zelvanto3AudioProcessor> (state, Zelvanto3AudioProcessor::Flavour::instrument);
    }
}

BENCHMARK (BM_Block_PassThrough)->Arg (64)->Arg (512);
BENCHMARK (BM_Block_Zelvanto3_MidiEffect)->Arg (64)->Arg (512);
BENCHMARK (BM_Block_Zelvanto3_Instrument)->Arg (64)->Arg (512);
