// The audio thread of the built binaries: every parameter automated inside the
// blocks, as VST3 and LV2 hosts deliver automation, in each generation mode.

#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <thread>

#include "AllocationCounter.h"
#include "HostBlockFixture.h"
#include "WindowEvents.h"

using namespace PluginTestHost;

namespace
{
    struct Counts
    {
        std::size_t allocations = 0, frees = 0, lockWaits = 0, locks = 0, frameworkLocks = 0, rands = 0, blocks = 0, noteOns = 0;
    };

    class HostRealtime  : public HostBlockFixture<Format>
    {
    protected:
        HostRealtime()  : HostBlockFixture (48000.0, 256, StoppedTransport::movesOn) {}

        void SetUp() override
        {
            ASSERT_NO_FATAL_FAILURE (HostBlockFixture::SetUp());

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

            // The window is open, as a user has it while the host automates: its
            // views must follow the automation without the audio thread's help.
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty())
            {
                editor.reset (instance->createEditorIfNeeded());
                ASSERT_NE (editor, nullptr);
                editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                editor->setVisible (true);
                juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            }
        }

        void TearDown() override
        {
            AllocationCounter::countEverything();

            if (editor != nullptr)
            {
                editor->setVisible (false);
                EXPECT_TRUE (dealWithPendingWindowEvents());
                instance->editorBeingDeleted (editor.get());
                editor.reset();
                EXPECT_TRUE (dealWithPendingWindowEvents());
            }
        }

        /** Runs `blocks` blocks of one mode on a thread of its own, the way a host's
            audio thread does, and counts what that thread did inside them. */
        Counts run (float modeValue, int blocks, juce::uint32 seed)
        {
            Counts counts;

            std::thread audioThread ([&]
            {
                juce::MidiBuffer input;
                input.ensureSize (1 << 16);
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

                    input.clear();
                    // A host sizes its MIDI buffers once, for the busiest block it
                    // meets; the first block is that block, passed through.
                    if (b == 0)
                    {
                        thru->setValue (1.0f);
                        for (int e = 0; e < 3000; ++e)
                            input.addEvent (juce::MidiMessage::controllerEvent (1, 20, e % 128), e % blockSize);
                    }
                    else if (b % 3 == 0)
                        input.addEvent (juce::MidiMessage::noteOn (1, 36 + b % 48, (juce::uint8) 90), b % blockSize);
                    if (b % 3 == 2)
                        input.addEvent (juce::MidiMessage::noteOff (1, 36 + (b - 2) % 48), 0);

                    const auto& out = playBlock (input, b % 400 != 399);

                    if (counted)
                    {
                        counts.allocations += count->allocations();
                        counts.frees += count->deallocations();
                        counts.lockWaits += count->lockWaits();
                        counts.locks += count->locks();
                        counts.frameworkLocks += count->frameworkLocks();
                        counts.rands += count->randCalls();
                        ++counts.blocks;
                    }

                    for (const auto m : out)
                        if (m.getMessage().isNoteOn())
                            ++counts.noteOns;
                }
            });

            audioThread.join();
            return counts;
        }

        std::unique_ptr<juce::AudioProcessorEditor> editor;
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

    // The framework's wrapper holds the processor's callback lock around each
    // block, and tells a parameter's listeners of a host's change under two
    // locks of its own (the parameter's listener list, the parameter tree's):
    // those are counted apart, and everything else the binary locks is ours.
    const auto lockers = frameworkLockersOf (GetParam());
    ASSERT_GE (lockers.starts.size(), 3u) << "the binary's symbol table names the framework's locking functions";
    AllocationCounter::setFrameworkLockers (lockers.starts.data(), lockers.sizes.data(), (int) lockers.starts.size());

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
        // With the window open: no lock and no rand() of ours at all. No
        // instrument is loaded, so its lock is not even tried.
        EXPECT_EQ (counts.locks, 0u) << mode.name;
        EXPECT_EQ (counts.rands, 0u) << mode.name;
        EXPECT_GT (counts.frameworkLocks, counts.blocks * 100) << mode.name << ": the automation must really arrive";
        std::cout << formatName (GetParam()) << " " << mode.name << ": " << counts.blocks << " blocks, "
                  << counts.locks << " locks and " << counts.rands << " rand() of the plug-in's own, "
                  << counts.frameworkLocks << " of the framework (its callback lock around each block, its"
                  << " listener lists for each change)\n";
        EXPECT_GT (counts.noteOns, 0u) << mode.name << ": the blocks must really make music";
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostRealtime,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

namespace
{
    class HostMidiRoom  : public HostBlockFixture<Format>
    {
    protected:
        HostMidiRoom()  : HostBlockFixture (44100.0, 1024, StoppedTransport::movesOn) {}

        void SetUp() override
        {
            playHead.setPlaying (bpm, sampleRate, 0);
            HostBlockFixture::SetUp();
        }
    };
}

// Each wrapper hands the blocks a MIDI buffer of its own with a few kilobytes
// set aside (the LV2 wrapper 8192 bytes). A block that sends more than that
// (here a restored loop's 2000 controller events due at its first moment) must
// not make the wrapper's buffer grow on the audio thread: no block here, the
// first one included, is allowed an allocation of the plug-in's own.
TEST_P (HostMidiRoom, ABlockSendingMoreThanTheWrapperSetAsideDoesNotAllocate)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "no allocation counter in a sanitizer build";

    // JUCE 7.0.5's VST2 wrapper sets aside 512 outgoing events for the host and
    // grows that list once for a block with more (listed in the README): its
    // MIDI buffer of 2048 bytes is exceeded well before that.
    const auto denseEvents = GetParam() == Format::vst2 ? 500 : 2000;

    auto tree = savedPluginState (*instance);
    ASSERT_NE (tree, nullptr);
    juce::StringArray items;
    for (int e = 0; e < denseEvents; ++e)
        items.add ("CC:20:" + juce::String (e % 128) + ":0");
    tree->setAttribute ("midiClip", items.joinIntoString ("|"));
    ASSERT_TRUE (restorePluginState (*instance, GetParam(), *tree));
    ASSERT_NE (findParameter (*instance, "Loop Mode"), nullptr);
    ASSERT_EQ (findParameter (*instance, "Loop Mode")->getValue(), 0.0f) << "Loop mode, as Init has it";

    const auto* entry = entryPointOf (GetParam());
    ASSERT_NE (entry, nullptr);
    AllocationCounter::countOnlyInside (entry);

    std::size_t allocations = 0, frees = 0, blocks = 0, bytes = 0;
    int controllers = 0;

    std::thread audioThread ([&]
    {
        for (; blocks < 8; ++blocks)
        {
            const AllocationCounter::ScopedCount count;
            for (const auto m : playBlock())
                if (m.getMessage().isControllerOfType (20))
                    ++controllers;

            allocations += count.allocations();
            frees += count.deallocations();
            bytes += count.bytesAllocated();
        }
    });
    audioThread.join();
    AllocationCounter::countEverything();

    // The hosts' own buffers may take fewer (the framework's LV2 host's port
    // holds some 680 of them).
    EXPECT_GT (controllers, 400) << "the loop's events must really go out";
    // JUCE 7.0.5's VST3 wrapper copies a bus's channel map in every block (listed
    // in the README): one allocation and one free per block, none of them ours.
    const auto wrapperAllocations = GetParam() == Format::vst3 ? blocks : 0u;
    EXPECT_EQ (allocations, wrapperAllocations) << bytes << " bytes";
    EXPECT_EQ (frees, wrapperAllocations);
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostMidiRoom,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
