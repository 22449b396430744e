// The instrument flavour hosting a VST2 instrument (the fixtures of
// tests/fixtures): load, the ready timer, render, unload, restore with "plugin"
// and "pluginblob", saves, the processor's preparation, and the macros' learn
// and forwarding, driven through the processor as its window and the host do.

#include <gtest/gtest.h>

#include "ProcessorProbe.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "FixturePlugins.h"
#include "TestEnvironment.h"
#include "TestPlayHead.h"
#include "LogCapture.h"
#include "CapturedMessages.h"
#include "HostThreadRestore.h"
#include "SavesAtFixtureEvents.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

using namespace FixturePlugins;

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;
    using Saved = HostedInstrument::SaveAction;

    /** Every value "plugin" takes, "(none)" for a removal. */
    struct PluginKeyHistory  : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key) override
        {
            if (key == juce::Identifier ("plugin"))
                values.add (tree.hasProperty (key) ? tree[key].toString() : juce::String ("(none)"));
        }
        juce::StringArray values;
    };

    class HostedInstrumentLifecycle  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            makeProcessor (Flavour::instrument);
        }

        void makeProcessor (Flavour flavour)
        {
            processor.reset();
            processor = std::make_unique<Zelvanto3AudioProcessor> (flavour);
            processor->setPlayHead (&playHead);
            processor->enableAllBuses();
            setGainDecibels (0.0f);
        }

        /** A copy of the fixture in a folder of its own, scanned into the list
            as a scan would add it. */
        juce::File list (Kind kind, const juce::String& folderName = {})
        {
            return addCopyToList (processor->getKnownPluginList(), kind, folders.root, folderName);
        }

        int indexOf (const juce::File& file) const   { return indexInList (processor->getKnownPluginList(), file); }

        HostedInstrument& hosted()        { return processor->getHostedInstrument(); }
        juce::ValueTree& state()          { return processor->getValueTreeState().state; }
        bool ready()                      { return hosted().hostedPluginReady.load(); }
        void settle()                     { hosted().timerCallback(); }   // what the ready timer does

        void setGainDecibels (float decibels)
        {
            auto* gain = processor->getValueTreeState().getParameter ("synthgain");
            gain->setValueNotifyingHost (gain->convertTo0to1 (decibels));
        }

        /** One block with the transport stopped: the loudest sample the processor gives back. */
        float renderPeak()
        {
            playHead.setPlaying (120.0, 48000.0, 0, false);
            juce::AudioBuffer<float> audio (2, 256);
            audio.clear();
            juce::MidiBuffer midi;
            processor->processBlock (audio, midi);
            return audio.getMagnitude (0, 256);
        }

        /** The instrument moves its own parameter, as when a user turns it in its window. */
        void instrumentMoves (int parameterIndex, float value)
        {
            ASSERT_NE (hosted().hostedPlugin, nullptr);
            ASSERT_EQ (askFixture (*hosted().hostedPlugin, parameterIndex, 0, nullptr, value), 1);
        }

        float instrumentParameter (int index)
        {
            return hosted().hostedPlugin->getParameters()[index]->getValue();
        }

        void setMacro (int number, float value)
        {
            processor->getValueTreeState().getParameter ("macro" + juce::String (number))->setValueNotifyingHost (value);
        }

        float macro (int number)
        {
            return processor->getValueTreeState().getRawParameterValue ("macro" + juce::String (number))->load();
        }

        /** Puts in place, as a restore does, the current state with these changes
            (a void value removes the key). */
        void restore (std::initializer_list<std::pair<const char*, juce::var>> changes)
        {
            auto tree = state().createCopy();
            for (const auto& change : changes)
            {
                if (change.second.isVoid())
                    tree.removeProperty (change.first, nullptr);
                else
                    tree.setProperty (change.first, change.second, nullptr);
            }
            ProcessorProbe::installState (*processor, tree);
        }

        /** The "pluginblob" of a host save. */
        juce::String savedBlob()
        {
            juce::MemoryBlock chunk;
            processor->getStateInformation (chunk);
            auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8,
                                                               (int) chunk.getSize() - 9));
            return xml != nullptr ? xml->getStringAttribute ("pluginblob", "(none)") : juce::String ("(unreadable)");
        }

        /** A stored instrument state whose own bytes say "<word> <tag>"
            (storedFixtureState); the fixture's log is cleared afterwards. */
        juce::String storedStateOf (Kind kind, const char* word = "saved")
        {
            const auto stored = storedFixtureState (kind, word);
            events.clear();
            return stored;
        }

        ScopedTestFolders folders;
        EventLog events { folders.root.getChildFile ("events.log") };
        PluginTestHost::TestPlayHead playHead;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
    };
}

TEST_F (HostedInstrumentLifecycle, ALoadedInstrumentIsRenderedOnlyOnceItsReadyTimerFired)
{
    const auto synth = list (Kind::synth);
    processor->prepareToPlay (48000.0, 256);

    ASSERT_TRUE (processor->loadHostedPlugin (indexOf (synth)));

    EXPECT_EQ (state()["plugin"].toString(), "FixtureSynth");
    ASSERT_NE (hosted().hostedPlugin, nullptr);
    EXPECT_FALSE (ready());
    EXPECT_TRUE (hosted().isReadyTimerRunning());
    EXPECT_EQ (hosted().getReadyTimerInterval(), 300);
    EXPECT_EQ (renderPeak(), 0.0f);

    settle();
    EXPECT_TRUE (ready());
    EXPECT_FALSE (hosted().isReadyTimerRunning());
    EXPECT_FLOAT_EQ (renderPeak(), 0.25f);

    setGainDecibels (-20.0f);
    EXPECT_NEAR (renderPeak(), 0.025f, 1.0e-6f);
}

TEST_F (HostedInstrumentLifecycle, TheInstrumentFollowsEveryPreparationAndReleaseOfTheProcessor)
{
    const auto synth = list (Kind::synth);
    events.clear();

    // Whether the instrument is switched on: the last "mains" event it had.
    const auto switchedOn = [this]
    {
        auto seen = events.eventsOf (Kind::synth);
        for (int i = seen.size(); --i >= 0;)
            if (seen[i].startsWith ("mains "))
                return seen[i] == "mains 1";
        return false;
    };

    // Each step's values are its own, so the log need not be cleared in between.
    struct Step { const char* what; std::function<void()> action; juce::StringArray expected; bool on; };
    const std::vector<Step> steps {
        // A host that restores before it prepares: the instrument gets usable values.
        { "loaded first", [&] { EXPECT_TRUE (processor->loadHostedPlugin (indexOf (synth))); }, { "rate 44100", "block 512" }, true },
        { "prepared", [&] { processor->prepareToPlay (48000.0, 256); }, { "rate 48000", "block 256" }, true },
        { "released", [&] { processor->releaseResources(); }, {}, false },
        { "prepared again", [&] { processor->prepareToPlay (96000.0, 1024); }, { "rate 96000", "block 1024" }, true },
    };

    for (const auto& step : steps)
    {
        step.action();
        const auto seen = events.eventsOf (Kind::synth);
        for (const auto& e : step.expected)
            EXPECT_TRUE (seen.contains (e)) << step.what << ": " << seen.joinIntoString ("|");
        EXPECT_EQ (switchedOn(), step.on) << step.what << ": " << seen.joinIntoString ("|");
    }

    EXPECT_EQ (hosted().hostedPlugin->getSampleRate(), 96000.0);
    EXPECT_EQ (hosted().hostedPlugin->getBlockSize(), 1024);
}

TEST_F (HostedInstrumentLifecycle, AnIndexOutsideTheListRemovesTheInstrumentAndKeepsTheMacros)
{
    const auto synth = list (Kind::synth);

    for (const int index : { -1, 1, 99 })
    {
        ASSERT_TRUE (processor->loadHostedPlugin (indexOf (synth)));
        state().setProperty ("macroID2", 5, nullptr);
        events.clear();

        EXPECT_FALSE (processor->loadHostedPlugin (index)) << index;

        EXPECT_EQ (hosted().hostedPlugin, nullptr) << index;
        EXPECT_FALSE (state().hasProperty ("plugin")) << index;
        EXPECT_EQ (events.eventsOf (Kind::synth), juce::StringArray ({ "mains 0", "close" })) << index;
        EXPECT_EQ (processor->getMacroLearn().getMapping (1), 5) << index;
        EXPECT_EQ ((int) state()["macroID2"], 5) << index;
    }
}

TEST_F (HostedInstrumentLifecycle, ReplacingAnInstrumentPassesThroughNoneAndKeepsTheMappings)
{
    const auto synth = list (Kind::synth);
    const auto counter = list (Kind::counter);
    ASSERT_TRUE (processor->loadHostedPlugin (indexOf (synth)));
    processor->getMacroLearn().requestMap (2);
    instrumentMoves (1, 0.5f);
    ASSERT_EQ (processor->getMacroLearn().getMapping (2), 1);

    PluginKeyHistory history;
    state().addListener (&history);
    events.clear();

    ASSERT_TRUE (processor->loadHostedPlugin (indexOf (counter)));
    state().removeListener (&history);

    EXPECT_EQ (history.values, juce::StringArray ({ "(none)", "FixtureCounter" }));
    const auto lines = events.lines();
    EXPECT_LT (lines.indexOf ("synth close"), lines.indexOf ("counter open")) << lines.joinIntoString ("|");
    EXPECT_GE (lines.indexOf ("synth close"), 0);
    EXPECT_EQ (processor->getMacroLearn().getMapping (2), 1);
    EXPECT_EQ ((int) state()["macroID3"], 1);
    EXPECT_FALSE (ready());
}

TEST_F (HostedInstrumentLifecycle, UnloadWithAndWithoutResettingTheMacros)
{
    for (const bool reset : { false, true })
    {
        makeProcessor (Flavour::instrument);
        const auto synth = list (Kind::synth);
        ASSERT_TRUE (processor->loadHostedPlugin (indexOf (synth)));
        settle();
        processor->getMacroLearn().requestMap (0);
        instrumentMoves (3, 0.6f);
        processor->getMacroLearn().requestMap (5);
        instrumentMoves (4, 0.7f);
        processor->getMacroLearn().requestUnmap (0);   // waits for the next move
        processor->getMacroLearn().requestMap (7);     // likewise

        processor->unloadHostedPlugin (reset);

        EXPECT_EQ (hosted().hostedPlugin, nullptr) << reset;
        EXPECT_FALSE (ready()) << reset;
        EXPECT_FALSE (state().hasProperty ("plugin")) << reset;

        const std::vector<int> mapped { 3, -1, -1, -1, -1, 4, -1, -1 };
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (processor->getMacroLearn().getMapping (i), reset ? -1 : mapped[(size_t) i]) << reset << " macro " << i + 1;
            EXPECT_EQ (state().hasProperty ("macroID" + juce::String (i + 1)), ! reset && mapped[(size_t) i] >= 0) << reset << " " << i + 1;
        }
        EXPECT_FLOAT_EQ (macro (1), reset ? 0.0f : 0.6f) << reset;
        EXPECT_FLOAT_EQ (macro (6), reset ? 0.0f : 0.7f) << reset;
        EXPECT_EQ (processor->getMacroLearn().getPendingMap(), reset ? -1 : 7) << reset;
        EXPECT_EQ (processor->getMacroLearn().getPendingUnmap(), 0) << reset;   // stays, either way
    }
}

TEST_F (HostedInstrumentLifecycle, RestoreLoadsTheFirstListedInstrumentOfItsNameAndHandsItItsState)
{
    const auto synth = list (Kind::synth);
    const auto twin = list (Kind::twin);
    const auto savedState = storedStateOf (Kind::twin);

    // Both are named "FixtureSynth"; the list keeps the one added last in front.
    ASSERT_EQ (indexOf (twin), 0);
    ASSERT_EQ (indexOf (synth), 1);

    restore ({ { "plugin", "FixtureSynth" }, { "pluginblob", savedState } });

    ASSERT_NE (hosted().hostedPlugin, nullptr);
    juce::PluginDescription loaded;
    hosted().hostedPlugin->fillInPluginDescription (loaded);
    EXPECT_EQ (loaded.fileOrIdentifier, twin.getFullPathName());
    EXPECT_EQ (events.count (Kind::synth, "open"), 0);
    EXPECT_EQ (state()["plugin"].toString(), "FixtureSynth");

    // The state reached the instrument once, and comes back from it when ready.
    EXPECT_EQ (events.count (Kind::twin, "setchunk 10"), 1);
    settle();
    juce::String name, text;
    ASSERT_EQ (hosted().getStateForSave (name, text), Saved::write);
    EXPECT_EQ (name, "FixtureSynth");
    EXPECT_EQ (fixtureBytesIn (text), "saved twin");
}

TEST_F (HostedInstrumentLifecycle, ARestoredStateReachesTheInstrumentOnlyWhenItDecodesToSomething)
{
    list (Kind::synth);
    const auto savedState = storedStateOf (Kind::synth);

    struct Case { const char* what; juce::var blob; int handedOver; };
    const std::vector<Case> cases {
        { "good", savedState, 1 },
        { "absent", juce::var(), 0 },
        { "empty", "", 0 },
        { "no dot", "ABCD", 0 },
        { "no byte", "0.", 0 },
        { "more bytes declared than written", "5000.AB", 0 },
        { "negative", "-3.AB", 0 },
    };

    for (const auto& c : cases)
    {
        restore ({ { "plugin", juce::var() } });
        events.clear();

        restore ({ { "plugin", "FixtureSynth" }, { "pluginblob", c.blob } });

        EXPECT_NE (hosted().hostedPlugin, nullptr) << c.what;
        int setChunks = 0;
        for (const auto& e : events.eventsOf (Kind::synth))
            setChunks += e.startsWith ("setchunk") ? 1 : 0;
        EXPECT_EQ (setChunks, c.handedOver) << c.what;
    }
}

TEST_F (HostedInstrumentLifecycle, AnInstrumentTheListLacksStaysInTheStateAndIsLoadedOnceAScanFindsIt)
{
    list (Kind::synth);
    ASSERT_TRUE (processor->loadHostedPlugin (0));
    const auto savedState = storedStateOf (Kind::counter);
    LogCapture log;

    restore ({ { "plugin", "FixtureCounter" }, { "pluginblob", savedState } });

    EXPECT_EQ (hosted().hostedPlugin, nullptr);   // the one before is gone
    EXPECT_EQ (state()["plugin"].toString(), "FixtureCounter");
    EXPECT_EQ (state()["pluginblob"].toString(), savedState);
    const juce::String message = "ERROR: The instrument \"FixtureCounter\" is not among the scanned plug-ins. It stays in this "
                                 "project and is loaded as soon as a scan of the plug-in folders finds it.";
    EXPECT_TRUE (log.lines.contains (message)) << log.lines.joinIntoString ("\n");

    // Saves keep the user's choice and its state.
    EXPECT_EQ (savedBlob(), savedState);
    processor->storeHostedPluginState();
    EXPECT_EQ (state()["pluginblob"].toString(), savedState);
    EXPECT_EQ (state()["plugin"].toString(), "FixtureCounter");

    // A scan finds it: it is loaded with the state it was saved with.
    list (Kind::counter);
    ASSERT_TRUE (dispatchUntil ([this] { return hosted().hostedPlugin != nullptr; }));
    EXPECT_EQ (state()["plugin"].toString(), "FixtureCounter");
    EXPECT_EQ (events.count (Kind::counter, "setchunk 13"), 1);
    EXPECT_EQ (hosted().getWantedName(), "");
}

TEST_F (HostedInstrumentLifecycle, PickingAnotherInstrumentEndsTheWaitForAMissingOne)
{
    const auto synth = list (Kind::synth);
    restore ({ { "plugin", "FixtureCounter" }, { "pluginblob", "3.AAAA" } });
    ASSERT_EQ (hosted().getWantedName(), "FixtureCounter");

    ASSERT_TRUE (processor->loadHostedPlugin (indexOf (synth)));
    EXPECT_EQ (hosted().getWantedName(), "");
    EXPECT_EQ (state()["plugin"].toString(), "FixtureSynth");

    // The missing one turning up later changes nothing.
    list (Kind::counter);
    ASSERT_TRUE (dispatchUntil ([this]
    {
        return processor->getSettings().getUserSettings()->getValue (KnownPluginListStore::settingsKey).contains ("FixtureCounter.so");
    }));
    EXPECT_EQ (events.count (Kind::counter, "open"), 1);   // the scan's, none for a load
    juce::PluginDescription loaded;
    hosted().hostedPlugin->fillInPluginDescription (loaded);
    EXPECT_EQ (loaded.fileOrIdentifier, synth.getFullPathName());
}

TEST_F (HostedInstrumentLifecycle, ARestoreWithoutAnInstrumentRemovesItAndKeepsTheMappings)
{
    list (Kind::synth);
    ASSERT_TRUE (processor->loadHostedPlugin (0));
    processor->getMacroLearn().requestMap (4);
    instrumentMoves (6, 0.2f);

    restore ({ { "plugin", juce::var() }, { "pluginblob", juce::var() } });

    EXPECT_EQ (hosted().hostedPlugin, nullptr);
    EXPECT_FALSE (state().hasProperty ("plugin"));
    EXPECT_EQ (processor->getMacroLearn().getMapping (4), 6);
    EXPECT_EQ ((int) state()["macroID5"], 6);
}

TEST_F (HostedInstrumentLifecycle, ASaveRightAfterALoadKeepsTheInstrumentsState)
{
    const auto synth = list (Kind::synth);
    const auto savedState = storedStateOf (Kind::synth);

    // Restored and not ready yet: what it was given is what is saved.
    restore ({ { "plugin", "FixtureSynth" }, { "pluginblob", savedState } });
    ASSERT_FALSE (ready());
    EXPECT_EQ (savedBlob(), savedState);
    processor->storeHostedPluginState();
    EXPECT_EQ (state()["pluginblob"].toString(), savedState);

    // Picked from the list and not ready yet: its own state.
    ASSERT_TRUE (processor->loadHostedPlugin (indexOf (synth)));
    ASSERT_FALSE (ready());
    EXPECT_EQ (fixtureBytesIn (savedBlob()), "fresh synth");

    // No instrument at all: none.
    processor->unloadHostedPlugin();
    EXPECT_EQ (savedBlob(), "(none)");
    processor->storeHostedPluginState();
    EXPECT_FALSE (state().hasProperty ("pluginblob"));
}

TEST_F (HostedInstrumentLifecycle, SavesOnAHostsThreadWhileTheInstrumentRestoresStoreTheRestoredStateNeverItsFreshOne)
{
    list (Kind::synth);
    const auto savedState = storedStateOf (Kind::synth);
    restore ({ { "plugin", "FixtureSynth" }, { "pluginblob", savedState } });
    settle();
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    processor->unloadHostedPlugin();
    ASSERT_EQ (hosted().hostedPlugin, nullptr);

    std::mutex savesLock;
    juce::StringArray saves;
    const auto saveOnAHostThread = [&]
    {
        const auto blob = savedBlob();
        const std::lock_guard<std::mutex> sl (savesLock);
        saves.add (blob);
    };

    // The moment the new instrument is there, before it has been given its
    // state: a host's save then, on a thread of its own.
    struct SaveOnArrival  : public Zelvanto3AudioProcessor::InstrumentWatcher
    {
        explicit SaveOnArrival (std::function<void()> s) : save (std::move (s)) {}
        void hostedInstrumentGoing (juce::AudioPluginInstance&) override {}
        void hostedInstrumentArrived() override
        {
            ++arrivals;
            std::thread host (save);
            host.join();
        }
        std::function<void()> save;
        int arrivals = 0;
    } watcher (saveOnAHostThread);
    processor->addInstrumentWatcher (&watcher);

    // The host restores on a thread of its own and saves there again and
    // again, while the plug-in's message thread puts the restored state in
    // place and loads the instrument.
    events.clear();
    auto& owner = processor->getStateOwner();
    const auto installedBefore = owner.getNumInstalled();
    std::atomic<bool> restored { false };
    std::thread host ([&]
    {
        processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        do
            saveOnAHostThread();
        while (! restored.load());
    });

    const auto done = dispatchUntil ([&] { return owner.getNumInstalled() > installedBefore; }, 10000);
    restored = true;
    host.join();
    processor->removeInstrumentWatcher (&watcher);

    ASSERT_TRUE (done);
    ASSERT_NE (hosted().hostedPlugin, nullptr);
    EXPECT_EQ (watcher.arrivals, 1);
    EXPECT_EQ (events.count (Kind::synth, "setchunk 11"), 1);
    ASSERT_FALSE (saves.isEmpty());

    for (const auto& blob : saves)
        EXPECT_EQ (fixtureBytesIn (blob), "saved synth") << blob;

    // Once ready, the instrument's own state: the one it was given.
    settle();
    EXPECT_EQ (fixtureBytesIn (savedBlob()), "saved synth");
}

TEST_F (HostedInstrumentLifecycle, EverySaveFromARestoreOnUntilTheNewInstrumentHoldsItsStateStoresTheRestoredOne)
{
    // A host's save at every step the instruments go through while a restore
    // replaces the one loaded ("saved synth", ready), made there by the
    // fixtures' event hook: the one before is released ("mains 0") and
    // deleted ("close"), the new one created, prepared and given its state
    // ("setchunk"). Each save stores the restored instrument and its state
    // with the restored parameters, never the instrument before.
    struct Case
    {
        const char* what;
        bool onHostThread;
        bool counterListed;            // false: the list lacks it until a scan finds it later
        juce::var plugin, blob;        // what the restored state names; void: nothing
        bool restoreCounterFirst;      // a restore naming the counter comes first, its load never ran
        const char* plugged;           // what every save stores
        const char* bytes;
        const char* givenAt;           // the new instrument's step that hands it its state
    };
    const auto laterSynth = storedStateOf (Kind::synth, "later");
    const auto savedCounter = storedStateOf (Kind::counter);
    const std::vector<Case> cases {
        { "the same instrument, another state", true, true, "FixtureSynth", laterSynth, false, "FixtureSynth", "later synth", "synth setchunk 11" },
        { "another instrument", true, true, "FixtureCounter", savedCounter, false, "FixtureCounter", "saved counter", "counter setchunk 13" },
        { "no instrument", true, true, juce::var(), juce::var(), false, "(none)", "(none)", nullptr },
        { "an instrument the list lacks", true, false, "FixtureCounter", savedCounter, false, "FixtureCounter", "saved counter", "counter setchunk 13" },
        { "the same instrument, on the message thread", false, true, "FixtureSynth", laterSynth, false, "FixtureSynth", "later synth", "synth setchunk 11" },
        { "another instrument, on the message thread", false, true, "FixtureCounter", savedCounter, false, "FixtureCounter", "saved counter", "counter setchunk 13" },
        { "no instrument, on the message thread", false, true, juce::var(), juce::var(), false, "(none)", "(none)", nullptr },
        { "a second restore before the first one's load", true, true, "FixtureSynth", laterSynth, true, "FixtureSynth", "later synth", "synth setchunk 11" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeProcessor (Flavour::instrument);
        processor->getKnownPluginList().clear();   // the list the case before stored
        const auto synth = list (Kind::synth);
        const auto counter = c.counterListed ? list (Kind::counter) : juce::File();
        restore ({ { "plugin", "FixtureSynth" }, { "pluginblob", storedStateOf (Kind::synth) } });
        settle();
        ASSERT_EQ (fixtureBytesIn (savedBlob()), "saved synth");

        // The restored state: other parameters, another instrument state.
        const auto chunkNaming = [&] (const juce::var& plugin, const juce::var& blob)
        {
            auto xml = juce::parseXML (chunkText (savedChunk (*processor)));
            for (auto [key, value] : { std::make_pair ("plugin", plugin), std::make_pair ("pluginblob", blob) })
            {
                if (value.isVoid())
                    xml->removeAttribute (key);
                else
                    xml->setAttribute (key, value.toString());
            }
            xml->getChildByAttribute ("id", "looplength")->setAttribute ("value", 7.0);
            juce::MemoryBlock chunk;
            juce::AudioProcessor::copyXmlToBinary (*xml, chunk);
            return chunk;
        };
        const auto target = chunkNaming (c.plugin, c.blob);
        const auto counterFirst = chunkNaming ("FixtureCounter", savedCounter);

        SavesAtFixtureEvents saves ([this] { return juce::parseXML (chunkText (savedChunk (*processor))); });
        ASSERT_TRUE (saves.hook (synth, "synth"));
        ASSERT_TRUE (! c.counterListed || saves.hook (counter, "counter"));

        auto& owner = processor->getStateOwner();
        const auto installedBefore = owner.getNumInstalled();
        const auto restoreAndSave = [&]
        {
            if (c.restoreCounterFirst)
                processor->setStateInformation (counterFirst.getData(), (int) counterFirst.getSize());
            processor->setStateInformation (target.getData(), (int) target.getSize());
            saves.saveNow ("right after the restore");
        };

        if (c.onHostThread)
        {
            std::thread host (restoreAndSave);
            host.join();
            ASSERT_TRUE (dispatchUntil ([&] { return owner.getNumInstalled() > installedBefore; }, 10000));
        }
        else
        {
            restoreAndSave();
        }

        // Named but not listed: it stays wanted with its state, and is loaded
        // once a scan finds it.
        if (! c.counterListed)
        {
            ASSERT_EQ (hosted().hostedPlugin, nullptr);
            saves.saveNow ("waiting for a scan");
            const auto found = list (Kind::counter);
            ASSERT_TRUE (saves.hook (found, "counter"));
            ASSERT_TRUE (dispatchUntil ([this] { return hosted().hostedPlugin != nullptr; }, 10000));
        }

        saves.unhookAll();

        // The steps that matter were met: the release of the instrument before,
        // and the new one taking its state.
        EXPECT_TRUE (saves.savedAt ("synth mains 0"));
        EXPECT_TRUE (saves.savedAt ("synth close"));
        EXPECT_TRUE (c.givenAt == nullptr || saves.savedAt (c.givenAt)) << c.givenAt;
        EXPECT_FALSE (c.restoreCounterFirst && saves.savedAt ("counter open")) << "the first restore's load ran";

        for (const auto& s : saves.stored())
        {
            EXPECT_FALSE (s.waited) << s.when << ": the save waited for the plug-in's thread";
            EXPECT_EQ (s.plugin, juce::String (c.plugged)) << s.when;
            EXPECT_EQ (fixtureBytesIn (s.blob), juce::String (c.bytes)) << s.when;
            EXPECT_EQ (s.loopLength, 7.0) << s.when;
        }

        // Once the new instrument is ready: its own state, the one it was given.
        settle();
        EXPECT_EQ (fixtureBytesIn (savedBlob()), juce::String (c.bytes));
    }
}

TEST_F (HostedInstrumentLifecycle, ThePresetSavesStoreWhileAHostsRestoreIsOnItsWayKeepsTheTreesInstrumentWithItsState)
{
    list (Kind::synth);
    list (Kind::counter);
    const auto savedSynth = storedStateOf (Kind::synth);
    restore ({ { "plugin", "FixtureSynth" }, { "pluginblob", savedSynth } });
    settle();

    auto xml = juce::parseXML (chunkText (savedChunk (*processor)));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("plugin", "FixtureCounter");
    xml->setAttribute ("pluginblob", storedStateOf (Kind::counter));
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (*xml, chunk);

    // The host restores on its own thread; before the message thread has put
    // the state in place, the window saves a preset from the tree.
    auto& owner = processor->getStateOwner();
    const auto installedBefore = owner.getNumInstalled();
    std::thread host ([&] { processor->setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    host.join();
    processor->storeHostedPluginState();

    EXPECT_EQ (state()["plugin"].toString(), "FixtureSynth");
    EXPECT_EQ (state()["pluginblob"].toString(), savedSynth);

    ASSERT_TRUE (dispatchUntil ([&] { return owner.getNumInstalled() > installedBefore; }, 10000));
    processor->storeHostedPluginState();
    EXPECT_EQ (state()["plugin"].toString(), "FixtureCounter");
    EXPECT_EQ (fixtureBytesIn (state()["pluginblob"].toString()), "saved counter");
}

TEST_F (HostedInstrumentLifecycle, AHostsStateWithADamagedInstrumentStateLoadsTheInstrumentAsItStartsAndSaysSo)
{
    list (Kind::synth);
    restore ({ { "plugin", "FixtureSynth" }, { "pluginblob", storedStateOf (Kind::synth) } });
    settle();
    auto* loopLength = processor->getValueTreeState().getParameter ("looplength");
    loopLength->setValueNotifyingHost (loopLength->convertTo0to1 (9.0f));

    auto xml = juce::parseXML (chunkText (savedChunk (*processor)));
    ASSERT_NE (xml, nullptr);
    xml->setAttribute ("pluginblob", "AAAA.");
    juce::MemoryBlock damaged;
    juce::AudioProcessor::copyXmlToBinary (*xml, damaged);

    makeProcessor (Flavour::instrument);
    list (Kind::synth);
    events.clear();
    CapturedMessages shown (processor->getNotifications());

    ASSERT_TRUE (restoreOnHostThread (*processor, damaged));
    ASSERT_TRUE (dispatchUntil ([&] { return shown.messages.size() == 1; }, 10000));

    // The rest of the state, and the instrument it names, as it starts.
    EXPECT_FLOAT_EQ (processor->getValueTreeState().getRawParameterValue ("looplength")->load(), 9.0f);
    ASSERT_NE (hosted().hostedPlugin, nullptr);
    EXPECT_EQ (state()["plugin"].toString(), "FixtureSynth");
    for (const auto& e : events.eventsOf (Kind::synth))
        EXPECT_FALSE (e.startsWith ("setchunk")) << e;
    settle();
    EXPECT_EQ (fixtureBytesIn (savedBlob()), "fresh synth");

    EXPECT_EQ (shown.messages[0], "ERROR: The saved state was damaged; these parts were left out and the rest was restored: "
                                  "the instrument's own state (\"pluginblob\") is not a sane encoded block");
}

TEST_F (HostedInstrumentLifecycle, TheMidiEffectFlavourNeverLoadsAnInstrument)
{
    makeProcessor (Flavour::midiEffect);
    list (Kind::synth);
    events.clear();

    EXPECT_FALSE (processor->loadHostedPlugin (0));
    restore ({ { "plugin", "FixtureSynth" }, { "pluginblob", "3.AAAA" } });

    EXPECT_EQ (hosted().hostedPlugin, nullptr);
    EXPECT_FALSE (state().hasProperty ("plugin"));
    EXPECT_FALSE (state().hasProperty ("pluginblob"));
    EXPECT_EQ (events.count (Kind::synth, "open"), 0);
}

TEST_F (HostedInstrumentLifecycle, LearnAndForwardingInTheOrderTheMacrosFollow)
{
    list (Kind::synth);
    ASSERT_TRUE (processor->loadHostedPlugin (0));
    settle();

    // "Map" on macro 3, then the instrument's parameter 5 moves.
    processor->getMacroLearn().requestMap (2);
    instrumentMoves (5, 0.4f);
    EXPECT_EQ (processor->getMacroLearn().getMapping (2), 5);
    EXPECT_EQ ((int) state()["macroID3"], 5);
    EXPECT_FLOAT_EQ (macro (3), 0.4f);

    // From then on turning macro 3 turns parameter 5, with the next block.
    setMacro (3, 0.25f);
    renderPeak();
    EXPECT_FLOAT_EQ (instrumentParameter (5), 0.25f);

    // Two macros on one parameter both follow it.
    processor->getMacroLearn().requestMap (0);
    instrumentMoves (5, 0.75f);
    EXPECT_FLOAT_EQ (macro (1), 0.75f);
    EXPECT_FLOAT_EQ (macro (3), 0.75f);

    // A pending "Map" on one macro and "Unmap" on another: one move does both, the map first.
    processor->getMacroLearn().requestMap (6);
    processor->getMacroLearn().requestUnmap (0);
    setMacro (1, 0.1f);                        // still mapped until the instrument moves
    renderPeak();
    EXPECT_FLOAT_EQ (instrumentParameter (5), 0.1f);
    instrumentMoves (2, 0.9f);
    EXPECT_EQ (processor->getMacroLearn().getMapping (6), 2);
    EXPECT_EQ (processor->getMacroLearn().getMapping (0), -1);
    EXPECT_FALSE (state().hasProperty ("macroID1"));
    EXPECT_FLOAT_EQ (macro (7), 0.9f);

    // "Map" on macro 1 and then on macro 2 before a move: only macro 2 is mapped.
    processor->getMacroLearn().requestMap (0);
    processor->getMacroLearn().requestMap (1);
    instrumentMoves (7, 0.3f);
    EXPECT_EQ (processor->getMacroLearn().getMapping (0), -1);
    EXPECT_EQ (processor->getMacroLearn().getMapping (1), 7);
}

TEST_F (HostedInstrumentLifecycle, AMacroMovedWhileTheInstrumentLockIsBusyWaitsForTheNextBlock)
{
    list (Kind::synth);
    ASSERT_TRUE (processor->loadHostedPlugin (0));
    settle();
    processor->getMacroLearn().requestMap (2);
    instrumentMoves (4, 0.0f);

    // The macro moves on the message thread; only a block hands the value on
    // to the instrument, so a load or unload holding the lock never blocks it.
    setMacro (3, 0.6f);

    EXPECT_FLOAT_EQ (instrumentParameter (4), 0.0f);   // not reached past the lock
    renderPeak();                                        // the block hands it on
    EXPECT_FLOAT_EQ (instrumentParameter (4), 0.6f);
}

TEST_F (HostedInstrumentLifecycle, AMappingOutsideTheInstrumentsParametersReachesNothing)
{
    list (Kind::synth);   // eight parameters: 0 to 7
    ASSERT_TRUE (processor->loadHostedPlugin (0));
    settle();
    state().setProperty ("macroID2", 7, nullptr);
    state().setProperty ("macroID3", 8, nullptr);
    state().setProperty ("macroID4", -2, nullptr);
    events.clear();

    setMacro (2, 0.5f);
    setMacro (3, 0.5f);
    setMacro (4, 0.5f);
    renderPeak();   // nothing may be left for the block either

    EXPECT_EQ (events.eventsOf (Kind::synth), juce::StringArray ("param 7 0.500"));
    EXPECT_EQ (processor->getMacroLearn().getMapping (3), -1);
}

TEST_F (HostedInstrumentLifecycle, TheProcessorGoingTakesTheInstrumentWithIt)
{
    list (Kind::synth);
    ASSERT_TRUE (processor->loadHostedPlugin (0));
    events.clear();

    processor.reset();

    EXPECT_EQ (events.count (Kind::synth, "close"), 1);
}
