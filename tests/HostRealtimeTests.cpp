// The audio thread of the built binaries: every parameter automated inside the
// blocks, as VST3 and LV2 hosts deliver automation, in each generation mode.

#include <gtest/gtest.h>
#include <optional>
#include <thread>

#include "AllocationCounter.h"
#include "PluginTestHost.h"

using namespace PluginTestHost;

namespace
{
    struct Counts
    {
        std::size_t allocations = 0, frees = 0, lockWaits = 0, blocks = 0, noteOns = 0;
    };

    class HostRealtime  : public ::testing::TestWithParam<Format>
    {
    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;

        void SetUp() override
        {
            juce::String error;
            instance = createReadyToPlay (loader, sampleRate, blockSize, playHead, error);
            ASSERT_NE (instance, nullptr) << error;

            for (auto* p : instance->getParameters())
            {
                const auto name = p->getName (64);
                if (name == "Loop Mode")
                    loopMode = p;
                else if (name == "Generate")
                    generate = p;
                // "internalupdater" is the plug-in's own nudge to the host, which it
                // writes itself a second after a change (see the README).
                else if (! name.startsWith ("MIDI CC ") && name != "Bypass" && name != "Program" && name != "internalupdater")
                    automated.add (p);

                if (name == "MIDI Thru")
                    thru = p;
            }

            // Count what the plug-in binary does, not what the host around it does.
            pluginEntry = entryPointOf (GetParam());
            ASSERT_NE (pluginEntry, nullptr);

            ASSERT_NE (loopMode, nullptr);
            ASSERT_NE (generate, nullptr);
            ASSERT_EQ (automated.size(), 113);
        }

        void TearDown() override
        {
            AllocationCounter::countEverything();

            if (instance != nullptr)
                instance->releaseResources();
        }

        /** Runs `blocks` blocks of one mode on a thread of its own, the way a host's
            audio thread does, and counts what that thread did inside them. */
        Counts run (float modeValue, int blocks, juce::uint32 seed)
        {
            Counts counts;

            std::thread audio ([&]
            {
                juce::AudioBuffer<float> buffer (juce::jmax (1, instance->getTotalNumInputChannels(),
                                                             instance->getTotalNumOutputChannels()), blockSize);
                juce::MidiBuffer midi;
                midi.ensureSize (1 << 16);
                juce::Random random ((juce::int64) seed);

                for (int b = 0; b < blocks; ++b)
                {
                    // A few blocks to settle the mode before anything is counted.
                    const auto counted = b >= 8;
                    std::optional<AllocationCounter::ScopedCount> count;
                    if (counted)
                        count.emplace();

                    loopMode->setValue (modeValue);
                    for (auto* p : automated)
                        p->setValue (random.nextFloat());

                    // "generate" rises every 50 blocks: new loops arrive while playing.
                    generate->setValue (b % 50 < 25 ? 0.0f : 1.0f);

                    playHead.setPlaying (120.0, sampleRate, position, b % 400 != 399);
                    buffer.clear();
                    midi.clear();
                    // A host sizes its MIDI buffers once, for the busiest block it
                    // meets; the first block is that block, passed through.
                    if (b == 0)
                    {
                        thru->setValue (1.0f);
                        for (int e = 0; e < 3000; ++e)
                            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, e % 128), e % blockSize);
                    }
                    else if (b % 3 == 0)
                        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 48, (juce::uint8) 90), b % blockSize);
                    if (b % 3 == 2)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 36 + (b - 2) % 48), 0);

                    instance->processBlock (buffer, midi);
                    position += blockSize;

                    if (counted)
                    {
                        counts.allocations += count->allocations();
                        counts.frees += count->deallocations();
                        counts.lockWaits += count->lockWaits();
                        ++counts.blocks;
                    }

                    for (const auto m : midi)
                        if (m.getMessage().isNoteOn())
                            ++counts.noteOns;
                }
            });

            audio.join();
            return counts;
        }

        Loader loader { GetParam() };
        std::unique_ptr<juce::AudioPluginInstance> instance;
        TestPlayHead playHead;
        juce::int64 position = 0;
        juce::AudioProcessorParameter* loopMode = nullptr;
        juce::AudioProcessorParameter* generate = nullptr;
        juce::AudioProcessorParameter* thru = nullptr;
        const void* pluginEntry = nullptr;
        juce::Array<juce::AudioProcessorParameter*> automated;
    };
}

TEST_P (HostRealtime, EveryParameterAutomatedInsideTheBlocksNeitherAllocatesNorWaits)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "no allocation counter in a sanitizer build";

    if (std::getenv ("ZV3_TRAP_ALLOCATION") == nullptr)
    {
        // The counter sees what the plug-in binaries do, not only this executable.
        AllocationCounter::ScopedCount control;
        void* (*volatile allocate) (size_t) = std::malloc;   // calls the compiler may not elide
        void (*volatile release) (void*) = std::free;
        release (allocate (16));
        ASSERT_EQ (control.allocations(), 1u);
        ASSERT_EQ (control.deallocations(), 1u);
    }

    AllocationCounter::countOnlyInside (pluginEntry);

    struct Mode { const char* name; float value; };
    const Mode modes[] = { { "Loop", 0.0f }, { "Freestyle", 1.0f / 3.0f }, { "Trigger", 2.0f / 3.0f } };

    for (const auto& mode : modes)
    {
        const auto counts = run (mode.value, 1200, 7);

        EXPECT_EQ (counts.blocks, 1192u) << mode.name;
        // JUCE 7.0.5's VST3 wrapper copies a bus's channel map in every block
        // (ClientBufferMapperData::getMappedBuffer): exactly one allocation and
        // one free per block, none of them ours (listed in the README).
        const auto wrapperAllocations = GetParam() == Format::vst3 ? counts.blocks : 0u;
        EXPECT_EQ (counts.allocations, wrapperAllocations) << mode.name;
        EXPECT_EQ (counts.frees, wrapperAllocations) << mode.name;
        EXPECT_EQ (counts.lockWaits, 0u) << mode.name;
        EXPECT_GT (counts.noteOns, 0u) << mode.name << ": the blocks must really make music";
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostRealtime,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
