#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdlib>

#include "core/DataFolders.h"

/** A transport rolling at 120 BPM in 4/4, moved on by each block. */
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

/** Keeps a benchmark away from the real user's files. */
struct BenchFolders
{
    BenchFolders()
    {
        root.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        DataFolders::setFactoryDataRoot (root.getChildFile ("factory"));
    }

    ~BenchFolders()  { root.deleteRecursively(); }

    juce::File root { juce::File::createTempFile ("zv3bench") };
};

/** The measured loop: one block per iteration of a rolling transport. */
inline void runRollingBlocks (benchmark::State& state, juce::AudioProcessor& processor, RollingPlayHead& playHead,
                              int blockSize, double sampleRate, int midiCapacity)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) midiCapacity);

    for (auto _ : state)
    {
        playHead.advance (blockSize, sampleRate);
        midi.clear();
        processor.processBlock (audio, midi);
        benchmark::DoNotOptimize (midi.getNumEvents());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
