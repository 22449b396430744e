// The built instrument flavour, hosting the fixture instruments, restored by a
// host from a state that names another instrument state, another instrument or
// none, while the host saves: a save at every step the instruments go through
// on the plug-in's own message thread (the fixtures' event hook, reached
// through the same loaded library as the plug-in's) stores the restored
// instrument and its state, never the instrument before.

#include <gtest/gtest.h>

#include "core/state/KnownPluginListStore.h"
#include "core/state/SettingsFile.h"
#include "FixturePlugins.h"
#include "PluginTestHost.h"
#include "SavesAtFixtureEvents.h"

#include <optional>

using namespace PluginTestHost;

namespace
{
    /** The fixture synth and counter, copied to a folder of the test's own and
        listed where every new instance of the product reads its list. Both
        removed again afterwards. */
    struct ListedFixtureInstruments
    {
        ListedFixtureInstruments()
            : root (juce::File (juce::String::fromUTF8 (std::getenv ("ZV3_TEST_PARENT_ROOT"))).getChildFile ("restored-instruments"))
        {
            juce::KnownPluginList list;
            synth = FixturePlugins::addCopyToList (list, FixturePlugins::Kind::synth, root);
            counter = FixturePlugins::addCopyToList (list, FixturePlugins::Kind::counter, root);
            SettingsFile settings;
            EXPECT_TRUE (KnownPluginListStore::store (list, settings).wasOk());
        }

        ~ListedFixtureInstruments()
        {
            SettingsFile settings;
            settings.getUserSettings()->removeValue (KnownPluginListStore::settingsKey);
            settings.saveIfNeeded();
            root.deleteRecursively();
        }

        const juce::File root;
        juce::File synth, counter;
    };

    class HostInstrumentRestore  : public ::testing::TestWithParam<Format>
    {
    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;

        void SetUp() override
        {
            listed.emplace();
        }

        /** The plug-in's state as it saves it now, naming `plugin` with the
            instrument state `blob` (void: none) and a loop length of `loopLength`. */
        static std::unique_ptr<juce::XmlElement> stateNaming (juce::AudioPluginInstance& instance, const juce::var& plugin,
                                                              const juce::var& blob, double loopLength)
        {
            auto tree = savedPluginState (instance);
            if (tree == nullptr)
                return tree;

            for (auto [key, value] : { std::make_pair ("plugin", plugin), std::make_pair ("pluginblob", blob) })
            {
                if (value.isVoid())
                    tree->removeAttribute (key);
                else
                    tree->setAttribute (key, value.toString());
            }

            if (auto* parameter = tree->getChildByAttribute ("id", "looplength"))
                parameter->setAttribute ("value", loopLength);
            return tree;
        }

        /** Blocks, the test's message loop running in between, until the
            hosted instrument sounds: it is rendered once ready. At most 20 s. */
        bool untilTheInstrumentSounds (juce::AudioPluginInstance& instance)
        {
            return dispatchUntil ([&]
            {
                juce::AudioBuffer<float> audio (juce::jmax (1, instance.getTotalNumOutputChannels()), blockSize);
                audio.clear();
                juce::MidiBuffer midi;
                playHead.setPlaying (120.0, sampleRate, 0, false);
                instance.processBlock (audio, midi);
                return audio.getMagnitude (0, blockSize) > 1.0e-3f;
            }, 20000);
        }

        Loader loader { GetParam() };
        TestPlayHead playHead;
        std::optional<ListedFixtureInstruments> listed;
    };
}

TEST_P (HostInstrumentRestore, EverySaveFromARestoreOnUntilTheNewInstrumentHoldsItsStateStoresTheRestoredOne)
{
    struct Case
    {
        const char* what;
        juce::var plugin, blob;   // what the restored state names; void: nothing
        const char* plugged;      // what every save stores
        const char* bytes;
        const char* lastStep;     // the step after which the restore is complete
    };
    const auto savedSynth = FixturePlugins::storedFixtureState (FixturePlugins::Kind::synth, "saved");
    const std::vector<Case> cases {
        { "the same instrument, another state", "FixtureSynth", FixturePlugins::storedFixtureState (FixturePlugins::Kind::synth, "later"),
          "FixtureSynth", "later synth", "synth setchunk 11" },
        { "another instrument", "FixtureCounter", FixturePlugins::storedFixtureState (FixturePlugins::Kind::counter, "saved"),
          "FixtureCounter", "saved counter", "counter setchunk 13" },
        { "no instrument", juce::var(), juce::var(), "(none)", "(none)", "synth close" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String error;
        auto instance = createPrepared (loader, sampleRate, blockSize, playHead, error);
        ASSERT_NE (instance, nullptr) << error;

        // The synth with its saved state, ready.
        auto before = stateNaming (*instance, "FixtureSynth", savedSynth, 4.0);
        ASSERT_NE (before, nullptr);
        ASSERT_TRUE (restorePluginState (*instance, GetParam(), *before));
        ASSERT_TRUE (untilTheInstrumentSounds (*instance)) << "the synth never sounded";
        ASSERT_EQ (FixturePlugins::fixtureBytesIn (savedPluginState (*instance)->getStringAttribute ("pluginblob")), "saved synth");

        const auto restored = stateNaming (*instance, c.plugin, c.blob, 7.0);
        ASSERT_NE (restored, nullptr);

        SavesAtFixtureEvents saves ([&instance] { return savedPluginState (*instance); });
        ASSERT_TRUE (saves.hook (listed->synth, "synth"));
        ASSERT_TRUE (saves.hook (listed->counter, "counter"));

        // The host restores and saves at once, on its own thread; the plug-in's
        // message thread swaps the instruments meanwhile, and the test's message
        // loop runs for the host's saves that need it (the VST3's).
        ASSERT_TRUE (restorePluginState (*instance, GetParam(), *restored));
        saves.saveNow ("right after the restore");
        EXPECT_TRUE (dispatchUntil ([&] { return saves.savedAt (c.lastStep); }, 20000)) << "the restore never reached " << c.lastStep;
        saves.unhookAll();

        EXPECT_TRUE (saves.savedAt ("synth mains 0"));
        EXPECT_TRUE (saves.savedAt ("synth close"));

        for (const auto& s : saves.stored())
        {
            EXPECT_FALSE (s.waited) << s.when << ": the save waited for the plug-in's message thread";
            EXPECT_EQ (s.plugin, juce::String (c.plugged)) << s.when;
            EXPECT_EQ (FixturePlugins::fixtureBytesIn (s.blob), juce::String (c.bytes)) << s.when;
            EXPECT_EQ (s.loopLength, 7.0) << s.when;
        }

        // Once the new instrument plays: its own state, the one it was given.
        EXPECT_TRUE (c.plugin.isVoid() || untilTheInstrumentSounds (*instance)) << "the restored instrument never sounded";
        const auto after = savedPluginState (*instance);
        ASSERT_NE (after, nullptr);
        EXPECT_EQ (after->getStringAttribute ("plugin", "(none)"), juce::String (c.plugged));
        EXPECT_EQ (FixturePlugins::fixtureBytesIn (after->getStringAttribute ("pluginblob", "(none)")), juce::String (c.bytes));

        instance->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltInstrument, HostInstrumentRestore,
                          ::testing::Values (Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
