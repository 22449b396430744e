#pragma once

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdlib>
#include <thread>

#include "core/platform/DataFolders.h"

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
        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        previousConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        ::setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
        DataFolders::setFactoryDataRoot (root.getChildFile ("factory"));

        // The factory presets as installed, so every instance finds "Init" and
        // starts as a user's does.
        juce::File (ZV3_BENCH_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (root.getChildFile ("factory"));
    }

    ~BenchFolders()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        if (previousConfig.isEmpty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    /** `count` copies of "Init" under names of their own in the user preset
        folder, spread over folders of 1000. */
    void addUserPresets (int count) const
    {
        const auto init = root.getChildFile ("factory/Presets/Init.zv3pre").loadFileAsString();
        const auto folder = DataFolders::getUserPresetFolder();

        for (int i = 0; i < count; ++i)
        {
            const auto name = "Preset " + juce::String (i);
            const auto file = folder.getChildFile ("Set " + juce::String (i / 1000)).getChildFile (name + ".zv3pre");
            file.getParentDirectory().createDirectory();
            file.replaceWithText (init.replace ("presetname=\"Init\"", "presetname=\"" + name + "\""));
        }
    }

    /** A link in the user preset folder to the root of the file system. */
    void addLinkToTheRoot() const
    {
        const auto folder = DataFolders::getUserPresetFolder();
        folder.createDirectory();
        juce::File ("/").createSymbolicLink (folder.getChildFile ("rootdir"), true);
    }

    juce::File root { juce::File::createTempFile ("zv3bench") };
    juce::String previousHome, previousConfig;
};

/** What runs before each block besides moving the transport: nothing. */
struct NothingBeforeBlock
{
    void operator() () const noexcept {}
};

/** The measured loop: one block per iteration of a rolling transport, each
    after `beforeBlock()` (a host's automation, for instance). */
template <typename BeforeBlock = NothingBeforeBlock>
void runRollingBlocks (benchmark::State& state, juce::AudioProcessor& processor, RollingPlayHead& playHead,
                       int blockSize, double sampleRate, int midiCapacity, BeforeBlock&& beforeBlock = {})
{
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize ((size_t) midiCapacity);

    double events = 0.0;

    for (auto _ : state)
    {
        beforeBlock();
        playHead.advance (blockSize, sampleRate);
        midi.clear();
        processor.processBlock (audio, midi);
        events += midi.getNumEvents();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["events_per_block"] = events / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
}

/** How prepareAndRunRollingBlocks runs the measured loop. */
enum class BlockThread
{
    caller,     // the thread that runs the benchmark, the message thread
    ownThread   // a thread of its own, as a host's audio thread, while the caller waits
};

/** Prepares `processor` for blocks of state.range (0) samples at 48 kHz with a
    rolling play head, runs them as the measured loop (see runRollingBlocks)
    and releases it again. */
template <typename BeforeBlock = NothingBeforeBlock>
void prepareAndRunRollingBlocks (benchmark::State& state, juce::AudioProcessor& processor, int midiCapacity,
                                 BeforeBlock&& beforeBlock = {}, BlockThread blockThread = BlockThread::caller)
{
    const auto blockSize = (int) state.range (0);
    constexpr double sampleRate = 48000.0;
    RollingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto run = [&] { runRollingBlocks (state, processor, playHead, blockSize, sampleRate, midiCapacity, beforeBlock); };

    if (blockThread == BlockThread::ownThread)
        std::thread (run).join();
    else
        run();

    processor.releaseResources();
    processor.setPlayHead (nullptr);
}
