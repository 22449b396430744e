// Construction and destruction of the processor, its state tree and the settings file.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editor/NotificationToast.h"
#include "ProcessorProbe.h"
#include "TestEnvironment.h"

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    // Builds text in the XML layout that juce::PropertiesFile uses for its files: a PROPERTIES
    // root with one VALUE element per pair, holding the key in "name" and the value in "val". The
    // tests write this text straight into the settings files.
    juce::String settingsXml (std::initializer_list<std::pair<const char*, const char*>> values)
    {
        juce::XmlElement root ("PROPERTIES");
        for (auto& [key, value] : values)
        {
            auto* e = root.createNewChildElement ("VALUE");
            e->setAttribute ("name", key);
            e->setAttribute ("val", value);
        }
        return root.toString();
    }
}

// Runs the same checks for both flavours. Each processor is built fresh, so these are the values a
// new instance starts with before any preset, host restore or block.
TEST (ProcessorLifecycle, FreshStateTreeAndBusesPerFlavour)
{
    ScopedTestFolders folders;

    for (auto flavour : { Flavour::midiEffect, Flavour::instrument })
    {
        Zelvanto3AudioProcessor processor (flavour);
        const auto& state = processor.getValueTreeState().state;

        EXPECT_EQ (state.getType().toString(), "PluginTree");
        // Both flavours expect exactly 116 children with the first one a PARAM, so adding or
        // removing a parameter changes this count.
        EXPECT_EQ (state.getNumChildren(), 116);
        EXPECT_EQ (state.getChild (0).getType().toString(), "PARAM");
        EXPECT_DOUBLE_EQ ((double) state["ppq"], 960.0);
        EXPECT_EQ ((int) state["nume"], 4);
        EXPECT_EQ ((int) state["deno"], 4);
        EXPECT_EQ (state["version"].toString(), "3.0.5");

        // All eight macro slots start unmapped, which getMapping reports as -1.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (processor.getMacroLearn().getMapping (i), -1);

        EXPECT_EQ (processor.getName(), "Zelvanto 3");
        EXPECT_EQ (processor.getKnownPluginList().getNumTypes(), 0);
        // No block has run yet, so no loop mode is playing and the getter gives -1.
        EXPECT_EQ (processor.getPlayingLoopMode(), -1);

        // The MIDI effect has no audio buses at all. The instrument has one input and one output,
        // and neither is enabled by default.
        if (flavour == Flavour::midiEffect)
        {
            EXPECT_TRUE (processor.isMidiEffect());
            EXPECT_EQ (processor.getBusCount (true), 0);
            EXPECT_EQ (processor.getBusCount (false), 0);
        }
        else
        {
            EXPECT_FALSE (processor.isMidiEffect());
            // ASSERT rather than EXPECT, so that getBus (…, 0) below is never reached when the bus
            // is missing.
            ASSERT_EQ (processor.getBusCount (true), 1);
            ASSERT_EQ (processor.getBusCount (false), 1);
            EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
            EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
            EXPECT_FALSE (processor.getBus (true, 0)->isEnabledByDefault());
            EXPECT_FALSE (processor.getBus (false, 0)->isEnabledByDefault());
        }
    }
}

TEST (ProcessorLifecycle, ANewInstanceStartsFromInitOrSaysWhyNot)
{
    // An "Init" unlike the defaults in its values, tables and time signature.
    juce::XmlElement init ("PluginTree");
    // The first pair names its type so that the remaining braced pairs deduce from it. These
    // become attributes on the root, beside the PARAM children added below.
    for (auto [key, value] : { std::pair<const char*, const char*> { "ppq", "960.0" }, { "nume", "3" }, { "deno", "8" },
                               { "version", "3.0.5" }, { "presetname", "Init" }, { "crds", "0,1" },
                               { "chord.0", "127|0|0|0|0|0|0|0|0|0|0|0|127|0" },
                               { "chord.1", "0|0|127|0|0|0|0|127|0|0|0|0|254|3840" },
                               { "v.w", "[1, 2, 3]" }, { "cc.1.cc", "74" } })
        init.setAttribute (key, value);
    // Parameter values are stored as PARAM children with "id" and "value" attributes. Loading them
    // should move the raw parameters, not just the tree.
    for (auto [id, value] : { std::pair<const char*, const char*> { "looplength", "7" }, { "l.sq", "30" }, { "cc.1.c", "90" } })
    {
        auto* child = init.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", value);
    }

    // A copy that differs only in "cc.1.cc"; 300 lies outside 0–127.
    auto damaged = init;
    damaged.setAttribute ("cc.1.cc", "300");   // no such controller

    // A damaged key costs that key alone: the damaged "Init" loads without its
    // controller number, and the window says so.
    struct Case { const char* what; juce::String initText; const char* logged; const char* toast; int ccNumber; };
    // logged is text expected in the error log, and nullptr means the preset loaded. toast is the
    // message expected in the window. ccNumber is lane 0's controller afterwards. The damaged case
    // still counts as loaded, yet its ccNumber is 16, the same as with no Init at all, because
    // only the bad key was dropped.
    const Case cases[] = {
        { "Init", init.toString(), nullptr, nullptr, 74 },
        { "damaged Init", damaged.toString(), nullptr,
          "ERROR: The preset \"Init\" was damaged; these parts were left out and the rest was restored: "
          "\"cc.1.cc\" is not a whole number from 0 to 127", 16 },
        { "no Init", {}, "Error loading preset with out of bounds index: -1", nullptr, 16 },
    };

    // Each case gets its own test folders, so presets and the log from an earlier case cannot
    // affect a later one.
    for (const auto& c : cases)
    {
        ScopedTestFolders folders;

        const auto presets = DataFolders::getFactoryPresetFolder();
        presets.createDirectory();
        // "Other" is present in every case, so the preset folder is never empty, even in the case
        // without an Init.
        presets.getChildFile ("Other.zv3pre").replaceWithText ("<PluginTree presetname=\"Other\"/>");
        // An empty initText is the "no Init" case: no Init file is written.
        if (c.initText.isNotEmpty())
            presets.getChildFile ("Init.zv3pre").replaceWithText (c.initText);

        // The second instance takes what the first one's load made of the file.
        const auto loaded = c.logged == nullptr;
        // Both instances must meet identical expectations. For the damaged case this means the
        // second instance also gets the toast, so whatever the first load did to the file leaves
        // the same outcome.
        for (int instance = 0; instance < 2; ++instance)
        {
            Zelvanto3AudioProcessor processor (Flavour::midiEffect);
            const auto& state = processor.getValueTreeState().state;
            // Taken right after construction, so the tables must already reflect the loaded state
            // when the constructor returns.
            const auto tables = processor.getNoteCreator().getTables();

            EXPECT_EQ (state.getNumChildren(), 116) << c.what;

            // Each instance reports its own failed load, which its window shows when it opens.
            NotificationToast toasts (processor.getNotifications());
            // Only the damaged Init produces a toast. A missing Init is only logged, and a good
            // Init produces nothing.
            EXPECT_EQ (toasts.toasts.size(), c.toast != nullptr ? 1 : 0) << c.what;
            // Guarded so that a failed count check above does not go on to index an empty array.
            if (c.toast != nullptr && ! toasts.toasts.isEmpty())
            {
                EXPECT_EQ (toasts.toasts[0]->message, c.toast) << c.what;
            }

            // With a load, these come from Init's PARAM children (7 and 30). Without one, they
            // keep the defaults of 1 and 0.
            EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue ("looplength")->load(), loaded ? 7.0f : 1.0f) << c.what;
            EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue ("l.sq")->load(), loaded ? 30.0f : 0.0f) << c.what;
            // Init's 3/8 replaces the default 4/4 only when the preset loaded.
            EXPECT_EQ ((int) state["deno"], loaded ? 8 : 4) << c.what;
            EXPECT_EQ ((int) state["nume"], loaded ? 3 : 4) << c.what;
            EXPECT_EQ (state["version"].toString(), "3.0.5") << c.what;
            EXPECT_EQ (state["presetname"].toString(), loaded ? "Init" : "") << c.what;
            // Init's chord.0 holds the same text as a fresh state does, so this reads the same in
            // all three cases.
            EXPECT_EQ (state["chord.0"].toString(), "127|0|0|0|0|0|0|0|0|0|0|0|127|0") << c.what;
            // A listed "Init" is the current preset even when it could not be loaded.
            EXPECT_EQ (processor.getPresetManager().getCurrentPreset().name, c.initText.isNotEmpty() ? "Init" : "") << c.what;

            // The tables and lanes follow the state.
            EXPECT_EQ (tables.chords.size(), loaded ? 2 : 1) << c.what;
            // "v.w" = "[1, 2, 3]" gives three velocity weights. With no load, the list is empty.
            // Likewise, Init's two chords become two table entries, against one by default.
            EXPECT_EQ (tables.velocityWeights.size(), loaded ? 3 : 0) << c.what;
            // Index 3 of the length weights follows the l.sq parameter: 30 from Init, 0 otherwise.
            EXPECT_EQ (tables.lengthWeights[3], loaded ? 30 : 0) << c.what;
            // 74 comes from Init. The damaged Init dropped "cc.1.cc", so lane 0 keeps 16, as it
            // does without any Init.
            EXPECT_EQ (processor.getControllerLane (0).ccNumber.load(), c.ccNumber) << c.what;
            // The lane's chance follows the PARAM "cc.1.c": 90 after a load, 0 otherwise.
            EXPECT_EQ (processor.getControllerLane (0).getChance(), loaded ? 90 : 0) << c.what;

            // Starting from "Init" is no edit: the host is not nudged to save it.
            EXPECT_FALSE (processor.getHostNotifier().isTimerRunning()) << c.what;

            // A save gives back what is in place.
            juce::MemoryBlock saved;
            // The saved block must be in the form getXmlFromBinary reads. Otherwise xml is null,
            // and the ASSERT ends this instance's checks.
            processor.getStateInformation (saved);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (xml, nullptr) << c.what;
            EXPECT_EQ (xml->getStringAttribute ("deno"), loaded ? "8" : "4") << c.what;
            // Without a load, "v.w" is not present in the saved tree, so the attribute reads as
            // empty.
            EXPECT_EQ (xml->getStringAttribute ("v.w"), loaded ? "[1, 2, 3]" : "") << c.what;
        }

        // Read after both instances are destroyed, so the log holds whatever either of them wrote.
        const auto log = folders.userDataFolder().getChildFile (ErrorLog::logFileName).loadFileAsString();
        // The phrase "Error loading preset" appears only when no Init exists. A damaged Init is
        // reported to the user through the toast instead.
        EXPECT_EQ (log.contains ("Error loading preset"), ! loaded) << c.what;
        if (! loaded)
        {
            EXPECT_TRUE (log.contains (c.logged)) << c.what;
        }
    }
}

TEST (ProcessorLifecycle, BusLayoutRulesPerFlavour)
{
    ScopedTestFolders folders;
    using Set = juce::AudioChannelSet;

    // Builds a layout with exactly one input bus and one output bus.
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    Zelvanto3AudioProcessor effect (Flavour::midiEffect);
    // The MIDI effect accepts an empty layout and a matching mono or stereo pair. It rejects a
    // mono-to-stereo mismatch and a disabled pair.
    EXPECT_TRUE (effect.isBusesLayoutSupported ({}));
    EXPECT_TRUE (effect.isBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (effect.isBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (effect.isBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (effect.isBusesLayoutSupported (layout (Set::disabled(), Set::disabled())));

    Zelvanto3AudioProcessor instrument (Flavour::instrument);
    // The instrument accepts a stereo output with a mono or disabled input. It rejects a 5.1
    // output and a 64-channel input.
    EXPECT_TRUE (instrument.isBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_TRUE (instrument.isBusesLayoutSupported (layout (Set::disabled(), Set::stereo())));
    EXPECT_FALSE (instrument.isBusesLayoutSupported (layout (Set::stereo(), Set::create5point1())));
    EXPECT_FALSE (instrument.isBusesLayoutSupported (layout (Set::discreteChannels (64), Set::stereo())));
}

TEST (ProcessorLifecycle, TimeSignatureFollowsTheHostAndIgnoresNonsense)
{
    ScopedTestFolders folders;
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);

    struct Case { int numerator, denominator, nume, deno; };
    // The cases run in order on one processor. An invalid field becomes 4 rather than keeping the
    // last good value. For example, {3, 0} follows 7/8 yet expects deno 4, and {0, 1001} follows
    // 3/4 yet expects nume 4.
    const Case cases[] = { { 7, 8, 7, 8 }, { 3, 0, 3, 4 }, { 0, 1001, 4, 4 }, { 12, 16, 12, 16 } };

    for (auto& c : cases)
    {
        // The reported position is written directly and read by one timer tick; no block runs in
        // between.
        ProcessorProbe::reportedPosition (processor).timeSigNumerator = c.numerator;
        ProcessorProbe::reportedPosition (processor).timeSigDenominator = c.denominator;
        ProcessorProbe::runFollowHostTimer (processor);
        EXPECT_EQ ((int) processor.getValueTreeState().state["nume"], c.nume);
        EXPECT_EQ ((int) processor.getValueTreeState().state["deno"], c.deno);
    }
}

TEST (SettingsFile, AbsentFileGivesDefaultsAndIsNotCreated)
{
    ScopedTestFolders folders;
    {
        Zelvanto3AudioProcessor processor (Flavour::midiEffect);
        auto* user = processor.getSettings().getUserSettings();
        // Each call passes its own default, so these checks pass only if the key is absent or
        // holds that same default.
        EXPECT_TRUE (user->getBoolValue ("showTooltips", true));
        EXPECT_TRUE (user->getBoolValue ("showAnimations", true));
        EXPECT_FALSE (user->getBoolValue ("forceCollapse", false));
        EXPECT_EQ (user->getValue ("userDefinedPluginLocation", "None"), "None");
        EXPECT_EQ (processor.getKnownPluginList().getNumTypes(), 0);
    }
    // Checked after the processor is gone. With nothing changed, neither construction nor
    // destruction may write the user file.
    EXPECT_FALSE (SettingsFile::getUserFile().exists());
}

TEST (SettingsFile, AllUsersFileFillsInKeysTheUserFileLacks)
{
    ScopedTestFolders folders;
    SettingsFile::getAllUsersFile().replaceWithText (settingsXml ({ { "forceCollapse", "1" },
                                                                    { "userDefinedPluginLocation", "/opt/vst" } }));
    SettingsFile::getUserFile().getParentDirectory().createDirectory();
    SettingsFile::getUserFile().replaceWithText (settingsXml ({ { "userDefinedPluginLocation", "/home/me/vst" } }));

    {
        SettingsFile settings;
        auto* user = settings.getUserSettings();
        // forceCollapse is missing from the user file, so the all-users value of 1 shows through.
        // The plugin location exists in both files, and the user file wins.
        EXPECT_TRUE (user->getBoolValue ("forceCollapse", false));
        EXPECT_EQ (user->getValue ("userDefinedPluginLocation", "None"), "/home/me/vst");

        // The false is stored in the user file, where it now masks the all-users value of 1.
        user->setValue ("forceCollapse", false);
        EXPECT_FALSE (user->getBoolValue ("forceCollapse", true));
    }

    // The change went into the user file at deletion; the all-users file is untouched.
    auto userXml = juce::parseXML (SettingsFile::getUserFile());
    ASSERT_NE (userXml, nullptr);
    // The key is written to the user file rather than removed, which is what keeps the all-users
    // value from showing through again.
    EXPECT_NE (userXml->toString().indexOf ("forceCollapse"), -1);
    EXPECT_NE (SettingsFile::getAllUsersFile().loadFileAsString().indexOf ("/opt/vst"), -1);
}

TEST (SettingsFile, ChangeIsWrittenWhenTheInstanceGoesBeforeTheDelay)
{
    ScopedTestFolders folders;
    {
        Zelvanto3AudioProcessor processor (Flavour::instrument);
        // The change is made and the processor destroyed at once, well before the three-second
        // save timer could fire.
        processor.getSettings().getUserSettings()->setValue ("showTooltips", false);
    }

    SettingsFile settings;
    EXPECT_FALSE (settings.getUserSettings()->getBoolValue ("showTooltips", true));
}

TEST (SettingsFile, DamagedFileIsKeptAsideAndDefaultsApply)
{
    ScopedTestFolders folders;
    const auto userFile = SettingsFile::getUserFile();
    userFile.getParentDirectory().createDirectory();
    // Not XML at all, so parsing fails and the file counts as damaged.
    const juce::String damaged ("showTooltips=0 -- not a settings document");
    userFile.replaceWithText (damaged);

    {
        Zelvanto3AudioProcessor processor (Flavour::midiEffect);
        auto* user = processor.getSettings().getUserSettings();
        // The "showTooltips=0" inside the damaged text is ignored, and the default of true
        // applies.
        EXPECT_TRUE (user->getBoolValue ("showTooltips", true));
        user->setValue ("forceCollapse", true);
    }

    // The new file replaced the damaged one, but the user's old file survives.
    const auto copy = userFile.getSiblingFile (userFile.getFileName() + ".damaged");
    ASSERT_TRUE (copy.existsAsFile());
    EXPECT_EQ (copy.loadFileAsString(), damaged);

    SettingsFile settings;
    // The setting made after the damaged file was read reached the new file.
    EXPECT_TRUE (settings.getUserSettings()->getBoolValue ("forceCollapse", false));
}

TEST (SettingsFile, PluginListIsRestoredAndBadListLeavesItEmpty)
{
    ScopedTestFolders folders;

    juce::KnownPluginList stored;
    juce::PluginDescription a, b;
    a.name = "Alpha"; a.pluginFormatName = "VST"; a.fileOrIdentifier = "/usr/lib/vst/alpha.so"; a.isInstrument = true;
    b.name = "Beta";  b.pluginFormatName = "VST"; b.fileOrIdentifier = "/usr/lib/vst/beta.so";  b.isInstrument = true;
    stored.addType (a);
    stored.addType (b);
    stored.addToBlacklist ("/usr/lib/vst/broken.so");

    {
        SettingsFile settings;
        // The list is stored as single-line XML under the key "pluginList"; the processor below
        // reads it back, including the blacklist.
        settings.getUserSettings()->setValue ("pluginList", stored.createXml()->toString (juce::XmlElement::TextFormat().singleLine()));
    }

    {
        Zelvanto3AudioProcessor processor (Flavour::instrument);
        EXPECT_EQ (processor.getKnownPluginList().getNumTypes(), 2);
        EXPECT_TRUE (processor.getKnownPluginList().getBlacklistedFiles().contains ("/usr/lib/vst/broken.so"));
        EXPECT_TRUE (runMessagesPostedSoFar());   // what the restore posted runs while the instance lives
    }

    {
        SettingsFile settings;
        // Unparsable text under the same key: the next instance must still construct and start
        // with an empty list.
        settings.getUserSettings()->setValue ("pluginList", "this is not xml <");
    }

    Zelvanto3AudioProcessor processor (Flavour::instrument);
    EXPECT_EQ (processor.getKnownPluginList().getNumTypes(), 0);
}

TEST (ProcessorLifecycle, LoadsAndRunsWhenItsDataFolderCannotBeWritten)
{
    ScopedTestFolders folders;

    // A file where the data folder should be: neither the log nor the settings can be written.
    const auto dataFolder = DataFolders::getUserDataFolder();
    // Replacing the folder with a file of the same name makes every write beneath it fail.
    dataFolder.deleteRecursively();
    dataFolder.replaceWithText ("in the way");

    {
        Zelvanto3AudioProcessor processor (Flavour::instrument);
        processor.getSettings().getUserSettings()->setValue ("showTooltips", false);
        // Preparing and then processing a block with a note-on at sample 3 must go through even
        // though nothing can be saved.
        processor.prepareToPlay (44100.0, 128);

        juce::AudioBuffer<float> audio (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 3);
        processor.processBlock (audio, midi);
        // With the log file unwritable, no logger is installed.
        EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);
    }

    // What the user had there is untouched.
    EXPECT_EQ (dataFolder.loadFileAsString(), "in the way");
}

TEST (SettingsFile, AChangeIsSavedThreeSecondsLater)
{
    ScopedTestFolders folders;
    SettingsFile settings;
    auto* user = settings.getUserSettings();
    // The framework's settings file saves on a timer of its own (a private base):
    // the test reads its interval and fires it by hand instead of waiting.
    auto& saveTimer = (juce::Timer&) *user;

    user->setValue ("showAnimations", false);

    // The change only starts the save timer; the file does not exist until the 3000 ms interval
    // elapses.
    EXPECT_TRUE (saveTimer.isTimerRunning());
    EXPECT_EQ (saveTimer.getTimerInterval(), 3000);
    EXPECT_FALSE (SettingsFile::getUserFile().existsAsFile());

    // Firing the timer by hand writes the file now, which includes the changed key.
    saveTimer.timerCallback();
    ASSERT_TRUE (SettingsFile::getUserFile().existsAsFile());
    EXPECT_TRUE (SettingsFile::getUserFile().loadFileAsString().contains ("showAnimations"));
}
