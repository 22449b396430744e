// The built instrument flavour hosting a real Debian VST2 instrument as a host
// drives it: the instrument scanned from a folder of the test's own, named in a
// restored state, playing a generated loop; its own state, with a parameter the
// macros moved, survives a save and a restore through the host's chunk; the
// audio thread allocates nothing meanwhile. The MIDI-effect flavour never loads
// one.

#include <gtest/gtest.h>

#include "core/platform/DataFolders.h"
#include "core/state/KnownPluginListStore.h"
#include "core/state/SettingsFile.h"
#include "hosting/PluginScanner.h"
#include "AllocationCounter.h"
#include "PluginTestHost.h"
#include "TestEnvironment.h"

#include <optional>
#include <thread>

using namespace PluginTestHost;

namespace
{
    const juce::File debianInstrument ("/usr/lib/vst/amsynth_vst.so");
    const juce::String debianInstrumentName ("amsynth_vst");   // a VST2 plug-in's name is its file's

    /** A folder holding only the Debian instrument, scanned as the plug-in's own
        scan does, the list stored where every new instance of the product reads
        it. Removed again afterwards. */
    struct ScannedInstrument
    {
        ScannedInstrument()
            : folder (juce::File (juce::String::fromUTF8 (std::getenv ("ZV3_TEST_PARENT_ROOT"))).getChildFile ("instrument-scan"))
        {
            folder.createDirectory();
            EXPECT_TRUE (debianInstrument.createSymbolicLink (folder.getChildFile (debianInstrument.getFileName()), true));

            const ScopedEnvironment onlyThisFolder ("VST_PATH", "");
            {
                PluginScanner scanner (list, DataFolders::getDeadMansPedalFile());
                EXPECT_TRUE (scanner.startScan (folder));
                EXPECT_TRUE (dispatchUntil ([&] { return ! scanner.isThreadRunning(); }));
            }

            SettingsFile settings;
            KnownPluginListStore::store (list, settings);
        }

        ~ScannedInstrument()
        {
            SettingsFile settings;
            settings.getUserSettings()->removeValue (KnownPluginListStore::settingsKey);
            settings.saveIfNeeded();
            folder.deleteRecursively();
        }

        const juce::File folder;
        juce::KnownPluginList list;
    };

    /** The Debian instrument hosted by the test itself, to read what the
        product's instrument saved. */
    struct ReferenceInstrument
    {
        ReferenceInstrument()
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, debianInstrument.getFullPathName());
            juce::String error;
            if (! found.isEmpty())
                instance = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 256, error);
        }

        /** A parameter that keeps the values it is given, and a value for it away
            from the one it starts with. */
        int findContinuousParameter (float& target) const
        {
            const auto& parameters = instance->getParameters();
            for (int i = 0; i < parameters.size(); ++i)
            {
                const auto start = parameters[i]->getValue();
                parameters[i]->setValue (0.3f);
                const auto a = parameters[i]->getValue();
                parameters[i]->setValue (0.7f);
                const auto b = parameters[i]->getValue();
                parameters[i]->setValue (start);

                if (std::abs (a - 0.3f) < 0.01f && std::abs (b - 0.7f) < 0.01f)
                {
                    target = start < 0.5f ? 0.7f : 0.3f;
                    return i;
                }
            }
            return -1;
        }

        /** Parameter `index` once the instrument took the stored state `stateText`. */
        float parameterIn (const juce::String& stateText, int index)
        {
            juce::MemoryBlock state;
            if (! state.fromBase64Encoding (stateText) || state.getSize() == 0)
                return -1.0f;
            instance->setStateInformation (state.getData(), (int) state.getSize());
            return instance->getParameters()[index]->getValue();
        }

        juce::VSTPluginFormat format;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    class HostInstrument  : public ::testing::TestWithParam<Format>
    {
    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;

        void SetUp() override
        {
            if (! debianInstrument.existsAsFile())
                GTEST_SKIP() << debianInstrument.getFullPathName() << " is not installed (Debian: amsynth)";

            scanned.emplace();
            ASSERT_EQ (scanned->list.getNumTypes(), 1);
            ASSERT_EQ (scanned->list.getTypes()[0].name, debianInstrumentName);

            ASSERT_NE (reference.instance, nullptr);
            mappedParameter = reference.findContinuousParameter (target);
            ASSERT_GE (mappedParameter, 0);
        }

        std::unique_ptr<juce::AudioPluginInstance> create()
        {
            juce::String error;
            auto instance = loader.create (sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance != nullptr)
            {
                // The output on, the input off as it ships (see HostRealtimeTests).
                if (auto* output = instance->getBus (false, 0))
                    output->enable();
                instance->setPlayHead (&playHead);
                instance->prepareToPlay (sampleRate, blockSize);
            }
            return instance;
        }

        /** Blocks from where the last ones ended; the loudest sample. */
        float play (juce::AudioPluginInstance& instance, int blocks, bool playing = true)
        {
            float peak = 0.0f;
            juce::AudioBuffer<float> audio (juce::jmax (1, instance.getTotalNumOutputChannels()), blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                playHead.setPlaying (120.0, sampleRate, position, playing);
                audio.clear();
                juce::MidiBuffer midi;
                instance.processBlock (audio, midi);
                peak = juce::jmax (peak, audio.getMagnitude (0, blockSize));
                position += playing ? blockSize : 0;
            }
            return peak;
        }

        /** Plays until the output is not silent, for at most 20 s: the instrument is
            loaded on the plug-in's own message thread and rendered once ready. */
        bool playUntilSound (juce::AudioPluginInstance& instance)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while (juce::Time::getMillisecondCounter() < deadline)
            {
                if (play (instance, 16) > 1.0e-3f)
                    return true;
                juce::Thread::sleep (2);
            }
            return false;
        }

        /** A generated loop in Loop mode, then the Debian instrument named in a
            restored state, with macro 1 mapped to the reference parameter. */
        bool loadInstrument (juce::AudioPluginInstance& instance)
        {
            if (auto* loopMode = findParameter (instance, "Loop Mode"))
                loopMode->setValue (0.0f);
            if (! generateAndWait (instance, [&] { play (instance, 1, false); }))
                return false;

            auto tree = savedPluginState (instance);
            if (tree == nullptr)
                return false;
            tree->setAttribute ("plugin", debianInstrumentName);
            tree->setAttribute ("macroID1", mappedParameter);
            tree->removeAttribute ("pluginblob");
            return restorePluginState (instance, GetParam(), *tree);
        }

        juce::String savedInstrumentState (juce::AudioPluginInstance& instance)
        {
            auto tree = savedPluginState (instance);
            EXPECT_NE (tree, nullptr);
            EXPECT_EQ (tree != nullptr ? tree->getStringAttribute ("plugin") : juce::String(), debianInstrumentName);
            return tree != nullptr ? tree->getStringAttribute ("pluginblob") : juce::String();
        }

        Loader loader { GetParam() };
        TestPlayHead playHead;
        juce::int64 position = 0;
        std::optional<ScannedInstrument> scanned;
        ReferenceInstrument reference;
        int mappedParameter = -1;
        float target = 0.0f;
    };
}

TEST_P (HostInstrument, TheInstrumentPlaysTheLoopAndItsChangedParameterSurvivesTheHostsChunk)
{
    juce::MemoryBlock chunk;
    {
        auto instance = create();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (loadInstrument (*instance));
        ASSERT_TRUE (playUntilSound (*instance)) << "the hosted instrument never sounded";

        // Macro 1, moved by the host, moves the instrument's parameter.
        findParameter (*instance, "Macro 1")->setValue (target);
        play (*instance, 4);
        EXPECT_NEAR (reference.parameterIn (savedInstrumentState (*instance), mappedParameter), target, 0.01f);

        instance->getStateInformation (chunk);
        instance->releaseResources();
    }

    // A new instance restored from that chunk plays with the instrument as it was.
    auto restored = create();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (chunk.getData(), (int) chunk.getSize());
    ASSERT_TRUE (playUntilSound (*restored)) << "the restored instrument never sounded";
    EXPECT_NEAR (reference.parameterIn (savedInstrumentState (*restored), mappedParameter), target, 0.01f);
    restored->releaseResources();
}

TEST_P (HostInstrument, WithoutAnInstrumentTheOutputIsSilent)
{
    // The output bus on, the input off: the output channels have no input behind
    // them, and nothing renders into them while no instrument is loaded.
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    if (auto* loopMode = findParameter (*instance, "Loop Mode"))
        loopMode->setValue (0.0f);
    ASSERT_TRUE (generateAndWait (*instance, [&] { play (*instance, 1, false); }));

    EXPECT_EQ (play (*instance, 200), 0.0f);
    instance->releaseResources();
}

TEST_P (HostInstrument, TheAudioThreadAllocatesNothingWithTheInstrumentPlaying)
{
    if (! AllocationCounter::isAvailable())
        GTEST_SKIP() << "no allocation counter in a sanitizer build";

    auto instance = create();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (loadInstrument (*instance));
    ASSERT_TRUE (playUntilSound (*instance));

    const auto* entry = entryPointOf (GetParam());
    ASSERT_NE (entry, nullptr);
    AllocationCounter::countOnlyInside (entry);

    auto* macro = findParameter (*instance, "Macro 1");
    ASSERT_NE (macro, nullptr);

    std::size_t allocations = 0, frees = 0, lockWaits = 0, blocks = 0;
    float peak = 0.0f;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (juce::jmax (1, instance->getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (1 << 16);
        juce::Random random (3);

        for (int b = 0; b < 400; ++b)
        {
            std::optional<AllocationCounter::ScopedCount> count;
            if (b >= 8)
                count.emplace();

            // The host automates the mapped macro inside the blocks.
            macro->setValue (random.nextFloat());
            playHead.setPlaying (120.0, sampleRate, position, true);
            buffer.clear();
            midi.clear();
            instance->processBlock (buffer, midi);
            position += blockSize;

            if (count.has_value())
            {
                allocations += count->allocations();
                frees += count->deallocations();
                lockWaits += count->lockWaits();
                ++blocks;
                peak = juce::jmax (peak, buffer.getMagnitude (0, blockSize));
            }
        }
    });
    audio.join();
    AllocationCounter::countEverything();

    // JUCE 7.0.5's VST3 wrapper copies a bus's channel map in every block: one
    // allocation and one free per block, none of them ours (see the README).
    const auto wrapperAllocations = GetParam() == Format::vst3 ? blocks : 0u;
    EXPECT_EQ (blocks, 392u);
    EXPECT_EQ (allocations, wrapperAllocations);
    EXPECT_EQ (frees, wrapperAllocations);
    EXPECT_EQ (lockWaits, 0u);
    EXPECT_GT (peak, 1.0e-3f) << "the counted blocks must really sound";

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BuiltInstrument, HostInstrument,
                          ::testing::Values (Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

TEST (HostInstrumentMidiEffect, TheMidiEffectFlavourDropsAnInstrumentARestoredStateNames)
{
    if (! debianInstrument.existsAsFile())
        GTEST_SKIP() << debianInstrument.getFullPathName() << " is not installed (Debian: amsynth)";

    const ScannedInstrument scanned;
    Loader loader { Format::lv2 };
    juce::String error;
    auto instance = loader.create (48000.0, 256, error);
    ASSERT_NE (instance, nullptr) << error;
    TestPlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (48000.0, 256);

    auto tree = savedPluginState (*instance);
    ASSERT_NE (tree, nullptr);
    tree->setAttribute ("plugin", debianInstrumentName);
    tree->setAttribute ("pluginblob", "3.AAAA");
    ASSERT_TRUE (restorePluginState (*instance, Format::lv2, *tree));

    // The plug-in's message thread takes the restored tree in and drops the instrument.
    const auto dropped = [&]
    {
        processOneBlock (*instance, 256);
        auto saved = savedPluginState (*instance);
        return saved != nullptr && ! saved->hasAttribute ("plugin") && ! saved->hasAttribute ("pluginblob");
    };
    EXPECT_TRUE (dispatchUntil (dropped, 20000));
    instance->releaseResources();
}
