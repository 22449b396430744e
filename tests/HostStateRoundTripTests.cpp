// The built plug-ins' state saved and restored by a host.

#include <gtest/gtest.h>

#include "PluginTestHost.h"
#include "core/platform/DataFolders.h"
#include "core/platform/ErrorLog.h"

#include <algorithm>
#include <utility>
#include <vector>

using namespace PluginTestHost;

namespace
{
    class HostStateRoundTrip  : public ::testing::TestWithParam<Format>
    {
    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 256;
        static constexpr juce::int64 samplesPerBar = 96000;   // 120 BPM, 4/4

        std::unique_ptr<juce::AudioPluginInstance> create()
        {
            juce::String error;
            auto instance = loader.create (sampleRate, blockSize, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance != nullptr)
            {
                instance->enableAllBuses();
                instance->setPlayHead (&playHead);
                instance->prepareToPlay (sampleRate, blockSize);
            }
            return instance;
        }

        juce::StringArray play (juce::AudioPluginInstance& instance, juce::int64 from, juce::int64 samples, bool playing = true)
        {
            juce::StringArray events;
            for (auto position = from; position < from + samples; position += blockSize)
            {
                playHead.setPlaying (120.0, sampleRate, position, playing);
                for (const auto m : processOneBlock (instance, blockSize))
                {
                    notes.apply (m.getMessage());
                    events.add (juce::String (position + m.samplePosition) + " " + m.getMessage().getDescription());
                }
            }
            return events;
        }

        /** Presses Generate as a host's automation would and waits for the loop. */
        void generate (juce::AudioPluginInstance& instance)
        {
            EXPECT_TRUE (generateAndWait (instance, [&] { play (instance, 0, blockSize, false); })) << "no new loop came";
            play (instance, 0, blockSize * 4, false);
        }

        static juce::MemoryBlock save (juce::AudioPluginInstance& instance)
        {
            juce::MemoryBlock block;
            instance.getStateInformation (block);
            return block;
        }

        /** Keeps the host's blocks coming and saves after each one until the
            saved state has stayed the same for `quietBlocks` blocks in a row,
            for at most `maxBlocks` blocks; meanwhile the plug-in's own message
            thread finishes its part of an edit or a restore, however long the
            machine makes it take. Empty when the state never settled. */
        juce::MemoryBlock saveOnceSettled (juce::AudioPluginInstance& instance, int quietBlocks = 40, int maxBlocks = 20000)
        {
            auto last = save (instance);

            for (int block = 0, quiet = 0; block < maxBlocks; ++block)
            {
                play (instance, 0, blockSize, false);
                juce::Thread::yield();   // the plug-in's threads get their turn

                auto now = save (instance);
                if (now != last)
                {
                    quiet = 0;
                    last = std::move (now);
                }
                else if (++quiet == quietBlocks)
                {
                    return last;
                }
            }

            return {};
        }

        Loader loader { GetParam() };
        TestPlayHead playHead;
        NoteState notes;
    };
}

TEST_P (HostStateRoundTrip, ANewInstanceRestoredFromTheStatePlaysTheSameLoop)
{
    std::vector<float> values;
    juce::StringArray firstBar;
    juce::MemoryBlock saved;

    {
        auto instance = create();
        ASSERT_NE (instance, nullptr);

        // Something of everything, so the loop depends on the settings.
        setPlain (*instance, "Crotchet", 90.0f, 0.0f, 127.0f);
        setPlain (*instance, "E", 100.0f, 0.0f, 127.0f);
        setPlain (*instance, "2 Notes", 60.0f, 0.0f, 127.0f);
        setPlain (*instance, "CC1 Chance", 127.0f, 0.0f, 127.0f);
        setPlain (*instance, "Loop Length", 4.0f, 1.0f, 128.0f);
        play (*instance, 0, blockSize * 4, false);
        generate (*instance);

        firstBar = play (*instance, 0, samplesPerBar);
        play (*instance, samplesPerBar, blockSize, false);
        ASSERT_GT (firstBar.size(), 4);

        for (auto* p : instance->getParameters())
            values.push_back (p->getValue());
        saved = save (*instance);
        instance->releaseResources();
    }

    auto restored = create();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    play (*restored, 0, blockSize * 8, false);

    const auto parameters = restored->getParameters();
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR (parameters[(int) i]->getValue(), values[i], 1.0e-5f) << parameters[(int) i]->getName (64);

    EXPECT_EQ (play (*restored, 0, samplesPerBar), firstBar);
    EXPECT_EQ (save (*restored), saved);
    restored->releaseResources();
}

TEST_P (HostStateRoundTrip, RestoringWhilePlayingLeavesNoNoteHanging)
{
    auto instance = create();
    ASSERT_NE (instance, nullptr);
    setPlain (*instance, "Loop Length", 2.0f, 1.0f, 128.0f);
    generate (*instance);
    const auto saved = save (*instance);

    // Half a quaver in, a note sounds; the host restores the state now.
    play (*instance, 0, 6000);
    ASSERT_EQ (notes.sounding(), 1);
    instance->setStateInformation (saved.getData(), (int) saved.getSize());
    play (*instance, 6144, samplesPerBar);

    EXPECT_LE (notes.sounding(), 1);
    play (*instance, 0, blockSize, false);
    EXPECT_EQ (notes.sounding(), 0);
    instance->releaseResources();
}

TEST_P (HostStateRoundTrip, EveryParameterAtRandomComesBackExactlyAndNothingIsGenerated)
{
    const auto productParameters = [] (juce::AudioPluginInstance& instance)
    {
        juce::Array<juce::AudioProcessorParameter*> result;
        for (auto* p : instance.getParameters())
            if (! p->getName (64).startsWith ("MIDI CC ") && p->getName (64) != "Bypass" && p->getName (64) != "Program")
                result.add (p);
        return result;
    };

    for (const auto seed : { 3, 17, 2024 })
    {
        SCOPED_TRACE ("seed " + std::to_string (seed));
        auto original = create();
        ASSERT_NE (original, nullptr);

        juce::Random random (seed);
        // Values each parameter can hold: a stepped one gets one of its steps.
        for (auto* p : productParameters (*original))
        {
            if (p->getName (64) == "Generate")
                continue;

            auto value = random.nextFloat();
            if (const auto steps = p->getNumSteps(); steps > 1 && steps < 100000)
                value = (float) juce::roundToInt (value * (float) (steps - 1)) / (float) (steps - 1);
            if (p->getName (64) == "internalupdater")   // 1 to 100 in steps of 1; not every host is told
                value = (float) juce::roundToInt (value * 99.0f) / 99.0f;
            p->setValue (value);
        }

        // Drawn from the random tables; "generate" stays held, as a host's
        // automation or a held button leaves it.
        setPlain (*original, "Loop Length", (float) (1 + random.nextInt (4)), 1.0f, 128.0f);
        setPlain (*original, "Generate", 1.0f, 0.0f, 1.0f);

        // The plug-in's own message thread catches up (the legato pair follows
        // there) while the host keeps its blocks coming.
        const auto saved = saveOnceSettled (*original);
        ASSERT_GT (saved.getSize(), (size_t) 0) << "the original's state never settled";

        std::vector<float> values;
        for (auto* p : productParameters (*original))
            values.push_back (p->getValue());
        original->releaseResources();

        // The new loop makes the plug-in move "internalupdater" a step a second
        // later, so that the host sees an edit. Until a host shows the window,
        // the VST3 sends that change with a block's output parameter changes,
        // and JUCE's VST3 host hands those to the plug-in's controller only, not
        // to its own copy of the value: what comes back there is what was saved.
        const auto savedTree = savedPluginState (saved);
        ASSERT_NE (savedTree, nullptr);
        const auto* savedUpdater = savedTree->getChildByAttribute ("id", "internalupdater");
        ASSERT_NE (savedUpdater, nullptr);
        const auto updaterIndex = productParameters (*original).indexOf (findParameter (*original, "internalupdater"));
        ASSERT_GE (updaterIndex, 0);
        values[(size_t) updaterIndex] = ((float) savedUpdater->getDoubleAttribute ("value") - 1.0f) / 99.0f;

        auto restored = create();
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        play (*restored, 0, blockSize * 8, false);   // JUCE's LV2 host reads the values back in its blocks

        // JUCE's LV2 host refreshes its own copy of the values from the ports at
        // times of its choosing after a restore; there the saved bytes below
        // speak for the plug-in's values.
        const auto parameters = productParameters (*restored);
        ASSERT_EQ ((size_t) parameters.size(), values.size());
        for (size_t i = 0; i < values.size() && GetParam() != Format::lv2; ++i)
            EXPECT_NEAR (parameters[(int) i]->getValue(), values[i], 1.0e-6f) << parameters[(int) i]->getName (64);

        // A host may save right after it restored, before the plug-in's message
        // thread has put the tree in place.
        EXPECT_EQ (save (*restored), saved) << "right after the restore";

        // Once the state has settled: still the same bytes, so the loop is the
        // saved one and no generation replaced it.
        EXPECT_EQ (saveOnceSettled (*restored), saved) << "once settled";

        // Ardour makes the window at a session's load only to ask whether there
        // is one, and lets it go: no edit either.
        std::unique_ptr<juce::AudioProcessorEditor> window (restored->createEditorIfNeeded());
        EXPECT_EQ (saveOnceSettled (*restored), saved) << "with the window made";
        window.reset();
        EXPECT_EQ (saveOnceSettled (*restored), saved) << "with the window gone";
        restored->releaseResources();
    }
}

TEST_P (HostStateRoundTrip, ASavedTimeSignatureComesBackUnlessUnusableAndOnlyAReportedOneReplacesIt)
{
    // The log the plug-in writes in this run's data folder.
    const auto logFile = DataFolders::getUserDataFolder().getChildFile (ErrorLog::logFileName);
    const auto repairsLogged = [&logFile]
    {
        const auto lines = juce::StringArray::fromLines (logFile.loadFileAsString());
        return (int) std::count_if (lines.begin(), lines.end(), [] (const juce::String& line)
        {
            return line.startsWith ("ERROR: The saved time signature was not usable and was set to ");
        });
    };

    const auto savedSignature = [] (juce::AudioPluginInstance& instance)
    {
        const auto xml = savedPluginState (instance);
        return xml == nullptr ? juce::String ("(unreadable)")
                              : xml->getStringAttribute ("nume") + "/" + xml->getStringAttribute ("deno");
    };

    struct Case { const char* nume; const char* deno; const char* restored; bool repaired; };
    const Case cases[] = {
        { "1000", "1000", "1000/1000", false },   // the largest the host's own may be
        { "7", "8", "7/8", false },
        { "0", "1001", "4/4", true },
        { "-3", "lots", "4/4", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.nume) + "/" + c.deno);
        auto instance = create();
        ASSERT_NE (instance, nullptr);

        // Another instance of the same binary, whose host reports time
        // signatures: once it has followed two in turn, the plug-in's timers
        // have run while the first instance's host reported none.
        TestPlayHead witnessHead;
        juce::String error;
        auto witness = loader.create (sampleRate, blockSize, error);
        ASSERT_NE (witness, nullptr) << error;
        witness->enableAllBuses();
        witness->setPlayHead (&witnessHead);
        witness->prepareToPlay (sampleRate, blockSize);

        auto tree = savedPluginState (*instance);
        ASSERT_NE (tree, nullptr);
        tree->setAttribute ("nume", c.nume);
        tree->setAttribute ("deno", c.deno);

        const auto repairsBefore = repairsLogged();
        ASSERT_TRUE (restorePluginState (*instance, GetParam(), *tree));
        EXPECT_EQ (savedSignature (*instance), c.restored);
        EXPECT_EQ (repairsLogged() - repairsBefore, c.repaired ? 1 : 0);

        // The host gives a position, tempo and transport, but no time signature.
        juce::int64 position = 0;
        const auto playWithoutTimeSignature = [&]
        {
            playHead.info = {};
            playHead.info.setBpm (120.0);
            playHead.info.setTimeInSamples (position);
            playHead.info.setPpqPosition ((double) position / sampleRate * 2.0);
            playHead.info.setIsPlaying (true);
            processOneBlock (*instance, blockSize);
            position += blockSize;
        };

        for (const auto& [numerator, denominator] : { std::pair { 3, 4 }, std::pair { 5, 4 } })
        {
            const auto wanted = juce::String (numerator) + "/" + juce::String (denominator);
            witnessHead.setPlaying (120.0, sampleRate, 0, false);
            witnessHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });

            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while (savedSignature (*witness) != wanted && juce::Time::getMillisecondCounter() < deadline)
            {
                processOneBlock (*witness, blockSize);
                playWithoutTimeSignature();
                juce::Thread::sleep (2);
            }
            ASSERT_EQ (savedSignature (*witness), wanted) << "the witness never followed its host";
        }

        EXPECT_EQ (savedSignature (*instance), c.restored) << "replaced while the host reported no time signature";

        // A time signature the host reports replaces it.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (savedSignature (*instance) != "6/8" && juce::Time::getMillisecondCounter() < deadline)
        {
            playHead.setPlaying (120.0, sampleRate, position);
            playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 6, 8 });
            processOneBlock (*instance, blockSize);
            position += blockSize;
            juce::Thread::sleep (2);
        }
        EXPECT_EQ (savedSignature (*instance), "6/8");
        EXPECT_EQ (repairsLogged() - repairsBefore, c.repaired ? 1 : 0);

        witness->releaseResources();
        instance->releaseResources();
    }
}

TEST_P (HostStateRoundTrip, ADamagedInstrumentStateCostsThatKeyTheRestComesBackAndTheUserIsTold)
{
    const auto logFile = DataFolders::getUserDataFolder().getChildFile (ErrorLog::logFileName);
    const auto linesLogged = [&logFile] (const juce::String& line)
    {
        const auto lines = juce::StringArray::fromLines (logFile.loadFileAsString());
        return (int) std::count (lines.begin(), lines.end(), line);
    };

    const juce::String told ("ERROR: The saved state was damaged; these parts were left out and the rest was restored: "
                             "the instrument's own state (\"pluginblob\") is not a sane encoded block");
    const juce::String clip ("NOn:64:90:0|NOff:64:480");

    struct Case { const char* what; const char* blob; };
    const Case cases[] = {
        { "not a block", "AAAA." },
        { "more bytes declared than the text limit", "40000000.AAAA" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instance = create();
        ASSERT_NE (instance, nullptr);

        auto tree = savedPluginState (*instance);
        ASSERT_NE (tree, nullptr);
        tree->setAttribute ("plugin", "Some Synth");
        tree->setAttribute ("pluginblob", c.blob);
        tree->setAttribute ("clip.2", clip);
        auto* loopLength = tree->getChildByAttribute ("id", "looplength");
        auto* key = tree->getChildByAttribute ("id", "key");
        ASSERT_TRUE (loopLength != nullptr && key != nullptr);
        loopLength->setAttribute ("value", "9.0");
        key->setAttribute ("value", "7.0");

        const auto toldBefore = linesLogged (told);
        ASSERT_TRUE (restorePluginState (*instance, GetParam(), *tree));

        // Once the plug-in's message thread has put the whole state in place.
        const auto settled = saveOnceSettled (*instance);
        ASSERT_GT (settled.getSize(), (size_t) 0) << "the state never settled";
        const auto back = savedPluginState (settled);
        ASSERT_NE (back, nullptr);
        const auto valueOf = [&back] (const char* id)
        {
            const auto* parameter = back->getChildByAttribute ("id", id);
            return parameter != nullptr ? parameter->getDoubleAttribute ("value") : -1.0;
        };
        EXPECT_EQ (valueOf ("looplength"), 9.0);
        EXPECT_EQ (valueOf ("key"), 7.0);
        EXPECT_EQ (back->getStringAttribute ("clip.2"), clip);
        EXPECT_FALSE (back->hasAttribute ("pluginblob"));

        // The instrument flavour keeps the instrument named until a scan finds
        // it; the MIDI effect never hosts one.
        EXPECT_EQ (back->getStringAttribute ("plugin"), GetParam() == Format::lv2 ? "" : "Some Synth");

        // Said once, in the log and in a message the window shows when it opens.
        EXPECT_EQ (linesLogged (told) - toldBefore, 1);
        instance->releaseResources();
    }
}

TEST_P (HostStateRoundTrip, AValueOutsideItsRangeComesBackHeldToItAndTheLogSaysWhatEachBecame)
{
    const auto logFile = DataFolders::getUserDataFolder().getChildFile (ErrorLog::logFileName);
    const auto linesLogged = [&logFile] (const juce::String& line)
    {
        const auto lines = juce::StringArray::fromLines (logFile.loadFileAsString());
        return (int) std::count (lines.begin(), lines.end(), line);
    };

    // "n.e" runs from 0 to 127, "looplength" from 1 to 128 in whole beats,
    // "synthgain" from -40 to 0 dB; "l.c" defaults to 0.
    struct Value { const char* id; const char* saved; double restored; };
    const Value values[] = {
        { "n.e", "130", 127.0 },
        { "looplength", "300", 128.0 },
        { "synthgain", "-inf", -40.0 },
        { "l.c", "abc", 0.0 },
        { "key", "7", 7.0 },
    };

    const juce::StringArray told {
        "ERROR: The saved time signature was not usable and was set to 4/8",
        "ERROR: The saved state was damaged; these parts were left out and the rest was restored: "
            "the value of \"l.c\" is not a number",
        "ERROR: The saved state held values outside their ranges; each was set to the nearest value allowed: "
            "\"n.e\" 130 became 127; \"looplength\" 300 became 128; \"synthgain\" -inf became -40",
    };

    auto instance = create();
    ASSERT_NE (instance, nullptr);

    auto tree = savedPluginState (*instance);
    ASSERT_NE (tree, nullptr);
    tree->setAttribute ("nume", "0");
    tree->setAttribute ("deno", "8");
    // Written last, in the order of the table.
    for (const auto& v : values)
    {
        ASSERT_TRUE (tree->getChildByAttribute ("id", v.id) != nullptr) << v.id;
        tree->removeChildElement (tree->getChildByAttribute ("id", v.id), true);
        auto* parameter = tree->createNewChildElement ("PARAM");
        parameter->setAttribute ("id", v.id);
        parameter->setAttribute ("value", v.saved);
    }

    std::vector<int> toldBefore;
    for (const auto& line : told)
        toldBefore.push_back (linesLogged (line));

    ASSERT_TRUE (restorePluginState (*instance, GetParam(), *tree));

    // Before any block: the host's play head reports 4/4, which replaces it.
    const auto rightAfter = savedPluginState (*instance);
    ASSERT_NE (rightAfter, nullptr);
    EXPECT_EQ (rightAfter->getStringAttribute ("nume") + "/" + rightAfter->getStringAttribute ("deno"), "4/8");

    // Once the plug-in's message thread has put the whole state in place.
    const auto settled = saveOnceSettled (*instance);
    ASSERT_GT (settled.getSize(), (size_t) 0) << "the state never settled";
    const auto back = savedPluginState (settled);
    ASSERT_NE (back, nullptr);

    for (const auto& v : values)
    {
        const auto* parameter = back->getChildByAttribute ("id", v.id);
        ASSERT_NE (parameter, nullptr) << v.id;
        EXPECT_EQ (parameter->getDoubleAttribute ("value"), v.restored) << v.id;
    }

    // Each said once, word for word.
    for (int i = 0; i < told.size(); ++i)
        EXPECT_EQ (linesLogged (told[i]) - toldBefore[(size_t) i], 1) << told[i];

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostStateRoundTrip,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

