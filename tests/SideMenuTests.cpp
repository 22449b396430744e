// The settings side menu with the real processor: its rows, the settings it
// writes at once, the custom folder with its chooser, the scan and the buttons'
// states while it runs, the manual and the error log.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editor/DesktopLauncher.h"
#include "editor/NotificationToast.h"
#include "editor/SideMenuModal.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "FixturePlugins.h"
#include "Snapshots.h"
#include "ButtonClicks.h"
#include "ScriptedPrompts.h"
#include "SmallDisk.h"
#include "TestEnvironment.h"
#include "CapturedMessages.h"
#include "LogCapture.h"
#include "MouseEvents.h"
#include "RecordedLaunches.h"

#include <map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace FixturePlugins;

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;
    using Rect = juce::Rectangle<int>;

    /** Runs what has been posted so far, and what that posts in turn. */
    void pump()
    {
        ASSERT_TRUE (runMessagesPostedSoFar());
        ASSERT_TRUE (runMessagesPostedSoFar());
    }

    /** Counts the clicks of the window's gear button. */
    struct ClickCounter  : public juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override   { ++clicks; }
        int clicks = 0;
    };

    struct ChangeCounter  : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override   { ++changes; }
        int changes = 0;
    };

    class SideMenuTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (installInitPreset());
            processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::instrument);
            gear.addListener (&gearClicks);
        }

        void TearDown() override
        {
            menu.reset();
            processor.reset();
            gear.removeListener (&gearClicks);
        }

        SideMenuModal& open()
        {
            menu = std::make_unique<SideMenuModal> (*processor, &gear);
            menu->setBounds (0, 0, SideMenuModal::menuWidth, 800);
            menu->setVisible (true);
            return *menu;
        }

        /** What the settings file on disk holds for `key` right now. */
        juce::String onDisk (const char* key) const
        {
            const auto xml = juce::parseXML (SettingsFile::getUserFile());
            if (xml == nullptr)
                return "(no file)";
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == key)
                    return value->getStringAttribute ("val");
            return "(absent)";
        }

        void setSetting (const char* key, const juce::var& value)
        {
            processor->getSettings().getUserSettings()->setValue (key, value);
        }

        bool scanning() const   { return menu->scanner.isThreadRunning(); }

        /** Lets the scan run (it opens each plug-in on this thread) to its end. */
        bool finishScan()
        {
            return dispatchUntil ([this] { return ! scanning() && menu->scanStatusLabel.getText().isEmpty()
                                                  && menu->scanButton.isEnabled(); }, 20000);
        }

        /** A folder holding copies of fixtures, for a custom plug-in folder. */
        juce::File pluginFolder (std::initializer_list<Kind> kinds)
        {
            const auto folder = folders.root.getChildFile ("custom plugins");
            folder.createDirectory();
            for (auto kind : kinds)
            {
                const auto sub = folder.getChildFile (tag (kind));
                sub.createDirectory();
                EXPECT_TRUE (builtFile (kind).copyFileTo (sub.getChildFile (builtFile (kind).getFileName())));
            }
            return folder;
        }

        ScopedTestFolders folders;
        // The default folders are an empty one of the test's: no scan opens the system's plug-ins.
        ScopedEnvironment vstPath { "VST_PATH", folders.root.getChildFile ("no plugins").getFullPathName() };
        ScriptedPrompts prompts;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        juce::TextButton gear;
        ClickCounter gearClicks;
        std::unique_ptr<SideMenuModal> menu;
    };
}

TEST_F (SideMenuTest, RowsTextsAndTooltips)
{
    auto& m = open();

    struct Row { const char* name; juce::Component* c; Rect bounds; };
    const Row rows[] =
    {
        // The folder row (22, 350, 236, 27) in three columns of 33 per cent:
        // 22 + 0 (78 wide), 22 + 77 (79 wide), 22 + 155 (79 wide).
        { "status",         &m.scanStatusLabel,     { 22, 284, 236, 27 } },
        { "set",            &m.setFolderButton,     { 22, 350, 74, 27 } },
        { "remove",         &m.removeFolderButton,  { 103, 350, 71, 27 } },
        { "scan",           &m.scanButton,          { 181, 350, 75, 27 } },
        { "force collapse", &m.forceCollapseToggle, { 22, 404, 236, 27 } },
        { "show tooltips",  &m.showTooltipsToggle,  { 22, 424, 236, 27 } },
        { "manual",         &m.openManualButton,    { 22, 450, 236, 27 } },
        { "error log",      &m.showErrorLogButton,  { 22, 480, 236, 27 } },
    };
    for (auto& r : rows)
    {
        EXPECT_EQ (r.c->getBounds(), r.bounds) << r.name << " is " << r.c->getBounds().toString();
        EXPECT_TRUE (r.c->isVisible()) << r.name;
    }

    struct Text { juce::Button* b; const char* text; const char* tip; };
    const Text texts[] =
    {
        { &m.setFolderButton, "Set", "Sets a custom plugin folder. Zelvanto 3 will automatically try to detect your VST "
                                     "plugin folder, but you can set a custom one here in addition." },
        { &m.removeFolderButton, "Remove", "Removes the custom plugin folder, and will only check the default location." },
        { &m.scanButton, "Scan", "Rescans the plugin folder(s), looking for instruments" },
        { &m.showTooltipsToggle, "Show Tooltips", "Show or hide the tooltips. Hover over any part of the Zelvanto interface "
                                                  "to get help on that particular object." },
        { &m.forceCollapseToggle, "Force GUI Small Mode", "Forces the GUI to show in the small mode with collapsable sections." },
        { &m.openManualButton, "Open Manual", "Opens the PDF manual for Zelvanto 3." },
        { &m.showErrorLogButton, "Show Error Log", "Shows the location of the error log in your file system." },
    };
    for (auto& t : texts)
    {
        EXPECT_EQ (t.b->getButtonText(), t.text);
        EXPECT_EQ (t.b->getTooltip(), t.tip) << t.text;
    }

    EXPECT_TRUE (m.scanButton.isOpaque());
    EXPECT_EQ (m.scanStatusLabel.getText(), "");

    // The two toggles overlap by 7 pixels; a click there reaches "Show Tooltips".
    EXPECT_EQ (m.getComponentAt (100, 426), &m.showTooltipsToggle);
    EXPECT_EQ (m.getComponentAt (100, 410), &m.forceCollapseToggle);
}

TEST_F (SideMenuTest, StartsFromTheSettings)
{
    struct Case { juce::var folder; juce::var tooltips; juce::var collapse; const char* shown; bool removable; };
    const Case cases[] =
    {
        { {}, {}, {}, "None", false },                       // nothing stored: the defaults
        { "/opt/my vst", false, true, "/opt/my vst", true },
        { "None", true, false, "None", false },
    };

    for (auto& c : cases)
    {
        auto* settings = processor->getSettings().getUserSettings();
        settings->clear();
        if (! c.folder.isVoid())   setSetting (SettingsFile::customPluginFolderKey, c.folder);
        if (! c.tooltips.isVoid()) setSetting ("showTooltips", c.tooltips);
        if (! c.collapse.isVoid()) setSetting ("forceCollapse", c.collapse);

        auto& m = open();
        EXPECT_EQ (m.customPluginFolder, c.shown);
        EXPECT_EQ (m.removeFolderButton.isEnabled(), c.removable) << c.shown;
        EXPECT_TRUE (m.setFolderButton.isEnabled());
        EXPECT_TRUE (m.scanButton.isEnabled());
        EXPECT_EQ (m.showTooltipsToggle.getToggleState(), c.tooltips.isVoid() || (bool) c.tooltips);
        EXPECT_EQ (m.forceCollapseToggle.getToggleState(), ! c.collapse.isVoid() && (bool) c.collapse);
        menu.reset();
    }
}

TEST_F (SideMenuTest, DisplayTogglesAreWrittenAtOnceAndTellTheWindow)
{
    auto& m = open();
    ChangeCounter window;
    m.addChangeListener (&window);

    struct Step { juce::ToggleButton* toggle; const char* key; const char* stored; };
    const Step steps[] =
    {
        { &m.showTooltipsToggle, "showTooltips", "0" },
        { &m.forceCollapseToggle, "forceCollapse", "1" },
        { &m.showTooltipsToggle, "showTooltips", "1" },
    };

    int expectedChanges = 0;
    for (auto& s : steps)
    {
        ASSERT_TRUE (clickButton (*s.toggle));
        EXPECT_EQ (onDisk (s.key), s.stored) << s.key;   // on disk without waiting for the save timer
        EXPECT_TRUE (dispatchUntil ([&] { return window.changes == expectedChanges + 1; }, 5000));
        ++expectedChanges;
    }

    m.removeChangeListener (&window);
}

TEST_F (SideMenuTest, ASettingThatCannotBeSavedSaysWhyAndIsSavedOnceItCan)
{
    auto& m = open();
    const auto settingsFile = SettingsFile::getUserFile();

    enum class Disk { fullWrites, readOnly, nearlyFull };
    struct Case { const char* what; Disk disk; const char* reason; };
    const Case cases[] =
    {
        { "writes that find the disk full",              Disk::fullWrites, "No space left on device" },
        { "a read-only config folder",                   Disk::readOnly,   "Read-only file system" },
        { "a 64 KB config disk with 4,096 bytes free",   Disk::nearlyFull, "No space left on device" },
    };

    // The cases on a small tmpfs run only where the test may mount one; the
    // others run everywhere, and the test says it skipped what it could not run.
    juce::StringArray unmounted;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<ScopedSmallDisk> disk;
        std::unique_ptr<ScopedShortWrites> fullWrites;

        if (c.disk == Disk::fullWrites)
        {
            fullWrites = std::make_unique<ScopedShortWrites> (0, 1 << 20);
        }
        else
        {
            disk = std::make_unique<ScopedSmallDisk> (DataFolders::getUserDataFolder(), 64 * 1024, c.disk == Disk::readOnly);
            if (! disk->mounted())
            {
                unmounted.add (c.what);
                continue;
            }
        }

        if (c.disk == Disk::nearlyFull)
        {
            // A settings file larger than the room left on its disk.
            setSetting ("notes", juce::String::repeatedString ("x", 6000));
            ASSERT_TRUE (processor->getSettings().saveIfNeeded().wasOk());
            ASSERT_TRUE (disk->leaveFree (4096));
        }

        const auto before = settingsFile.loadFileAsString();
        const auto wanted = ! m.showTooltipsToggle.getToggleState();
        CapturedMessages shown { processor->getNotifications() };
        LogCapture logger;

        ASSERT_TRUE (clickButton (m.showTooltipsToggle));
        fullWrites.reset();

        // The box shows the choice, the file is as it was, and the user reads why.
        EXPECT_EQ (m.showTooltipsToggle.getToggleState(), wanted);
        EXPECT_TRUE (settingsFile.loadFileAsString() == before) << "the settings file changed";
        const auto message = juce::String ("ERROR: Couldn't save the settings! ") + c.reason + ": " + settingsFile.getFullPathName();
        EXPECT_EQ (shown.messages, juce::StringArray (message));
        EXPECT_EQ (shown.kinds, juce::Array<int> ((int) Notifications::error));
        EXPECT_TRUE (logger.lines.contains (message)) << logger.lines.joinIntoString ("\n");

        // The choice is kept and goes with the next save that can write.
        if (c.disk == Disk::nearlyFull)
        {
            EXPECT_TRUE (DataFolders::getUserDataFolder().getChildFile (".filler").deleteFile());
        }
        else if (c.disk == Disk::readOnly)
        {
            disk.reset();
        }

        EXPECT_TRUE (processor->getSettings().saveIfNeeded().wasOk());
        EXPECT_EQ (onDisk ("showTooltips"), wanted ? "1" : "0");
    }

    if (! unmounted.isEmpty())
        GTEST_SKIP() << "this system does not let the test mount a tmpfs, so these cases did not run: "
                     << unmounted.joinIntoString ("; ");
}

TEST_F (SideMenuTest, AScannedPluginListThatCannotBeSavedSaysWhyOnce)
{
    // What a scan finds: an effect, which the list's pruning then moves to the
    // blacklist, a second change of the list with the same failed save.
    juce::PluginDescription found;
    found.name = "Some Effect";
    found.pluginFormatName = "VST";
    found.category = "Effect";
    found.fileOrIdentifier = "/usr/lib/vst/SomeEffect.so";
    found.uniqueId = 4242;
    found.isInstrument = false;

    CapturedMessages shown { processor->getNotifications() };
    {
        const ScopedShortWrites fullDisk (0, 1 << 20);
        processor->getKnownPluginList().addType (found);
        pump();
    }

    const auto message = "ERROR: Couldn't save the settings! No space left on device: "
                         + SettingsFile::getUserFile().getFullPathName();
    EXPECT_EQ (shown.messages, juce::StringArray (message));
    EXPECT_EQ (shown.kinds, juce::Array<int> ((int) Notifications::error));

    // Once the disk takes it, the list is saved and nothing more is said.
    auto synth = found;
    synth.name = "Some Synth";
    synth.category = "Synth";
    synth.fileOrIdentifier = "/usr/lib/vst/SomeSynth.so";
    synth.uniqueId = 4343;
    synth.isInstrument = true;
    processor->getKnownPluginList().addType (synth);
    pump();
    EXPECT_EQ (shown.messages.size(), 1);
    EXPECT_TRUE (SettingsFile::getUserFile().loadFileAsString().contains ("SomeSynth.so"));
}

TEST_F (SideMenuTest, SetAskedForAFolderStoresItAndScans)
{
    auto& m = open();
    const auto folder = pluginFolder ({ Kind::synth });

    // Cancelled: nothing changes, no scan.
    prompts.folderAnswer = juce::File();
    m.buttonClicked (&m.setFolderButton);
    ASSERT_EQ (prompts.folderTitles, juce::StringArray ({ "Please select your custom VST directory..." }));
    EXPECT_EQ (prompts.folderStarts[0], folders.home);
    EXPECT_EQ (m.customPluginFolder, "None");
    EXPECT_FALSE (scanning());
    EXPECT_TRUE (m.scanButton.isEnabled());

    // Chosen: shown, stored at once, scanned; "Remove" usable during the scan.
    prompts.folderAnswer = folder;
    m.buttonClicked (&m.setFolderButton);
    EXPECT_EQ (m.customPluginFolder, folder.getFullPathName());
    EXPECT_EQ (onDisk (SettingsFile::customPluginFolderKey), folder.getFullPathName());
    EXPECT_FALSE (m.setFolderButton.isEnabled());
    EXPECT_FALSE (m.scanButton.isEnabled());
    EXPECT_TRUE (m.removeFolderButton.isEnabled());

    ASSERT_TRUE (finishScan());
    EXPECT_TRUE (m.setFolderButton.isEnabled());
    EXPECT_TRUE (m.removeFolderButton.isEnabled());
    const auto types = processor->getKnownPluginList().getTypes();
    ASSERT_EQ (types.size(), 1);
    EXPECT_EQ (types[0].name, "FixtureSynth");

    // "Remove": "None" stored and shown, a scan of the default folders.
    m.buttonClicked (&m.removeFolderButton);
    EXPECT_EQ (m.customPluginFolder, "None");
    EXPECT_EQ (onDisk (SettingsFile::customPluginFolderKey), "None");
    EXPECT_FALSE (m.removeFolderButton.isEnabled());
    EXPECT_FALSE (m.scanButton.isEnabled());
    ASSERT_TRUE (finishScan());
    EXPECT_FALSE (m.removeFolderButton.isEnabled());
}

TEST_F (SideMenuTest, TheStatusFollowsTheScanAndTheButtonsWaitForItsEnd)
{
    setSetting (SettingsFile::customPluginFolderKey, pluginFolder ({ Kind::synth, Kind::counter, Kind::effect }).getFullPathName());
    auto& m = open();

    juce::StringArray texts;
    juce::CriticalSection textsLock;
    m.scanner.onStatusText = [&] (const juce::String& text)
    {
        const juce::ScopedLock sl (textsLock);
        texts.add (text);
    };
    const auto numTexts = [&] { const juce::ScopedLock sl (textsLock); return texts.size(); };

    m.buttonClicked (&m.scanButton);

    // The scan opens each plug-in on this thread, so without dispatching it stays
    // at its first file: its first progress message is what the menu shows.
    for (int i = 0; i < 5000 && numTexts() == 0; ++i)
        juce::Thread::sleep (1);
    ASSERT_EQ (numTexts(), 1);
    EXPECT_TRUE (scanning());
    EXPECT_FALSE (m.setFolderButton.isEnabled());
    EXPECT_FALSE (m.scanButton.isEnabled());
    EXPECT_TRUE (m.removeFolderButton.isEnabled());   // a custom folder is set

    m.changeListenerCallback (&m.scanner);   // the progress message arrives
    EXPECT_EQ (m.scanStatusLabel.getText(), "0% - Scanning:");
    EXPECT_FALSE (m.setFolderButton.isEnabled());
    EXPECT_FALSE (m.scanButton.isEnabled());
    EXPECT_TRUE (m.removeFolderButton.isEnabled());

    // A second "Scan" meanwhile starts nothing new.
    m.buttonClicked (&m.scanButton);

    ASSERT_TRUE (finishScan());
    {
        const juce::ScopedLock sl (textsLock);
        ASSERT_EQ (texts.size(), 4);   // 0%, 33% and 66% before the files that follow, then empty
        EXPECT_EQ (texts[0], "0% - Scanning:");
        EXPECT_TRUE (texts[1].startsWith ("33% - Scanning: ")) << texts[1];
        EXPECT_TRUE (texts[2].startsWith ("66% - Scanning: ")) << texts[2];
        EXPECT_EQ (texts[texts.size() - 1], "");
    }
    EXPECT_EQ (m.scanStatusLabel.getText(), "");
    EXPECT_TRUE (m.setFolderButton.isEnabled());
    EXPECT_TRUE (m.removeFolderButton.isEnabled());

    // The instruments are listed; the effect was opened once and moved aside.
    juce::StringArray names;
    for (auto& type : processor->getKnownPluginList().getTypes())
        names.add (type.name);
    names.sort (false);
    EXPECT_EQ (names, juce::StringArray ({ "FixtureCounter", "FixtureSynth" }));
}

TEST_F (SideMenuTest, ClosingDuringAScanEndsTheScanFirst)
{
    setSetting (SettingsFile::customPluginFolderKey, pluginFolder ({ Kind::synth, Kind::counter }).getFullPathName());
    auto& m = open();

    m.buttonClicked (&m.scanButton);
    ASSERT_TRUE (scanning());   // waiting for this thread to open its first file

    menu.reset();   // waits for the scan, which stops between two files

    // Nothing is left half-done: no plug-in is named as being opened.
    EXPECT_LE (processor->getKnownPluginList().getNumTypes(), 2);
    EXPECT_EQ (DataFolders::getDeadMansPedalFile().loadFileAsString().trim(), "");
}

TEST_F (SideMenuTest, ManualOpensThroughTheDesktopOrSaysWhereItWasExpected)
{
    RecordedLaunches recorded;
    auto& m = open();
    const auto manual = folders.factory.getChildFile ("Zelvanto 3 Manual.pdf");
    ASSERT_EQ (DataFolders::getManualFile(), manual);

    struct Case { const char* what; std::function<void()> prepare; bool opens; };
    const Case cases[] =
    {
        { "missing", [&] { manual.deleteRecursively(); }, false },
        { "a folder in its place", [&] { manual.createDirectory(); }, false },
        { "in place", [&] { manual.deleteRecursively(); manual.replaceWithText ("%PDF-1.4\n"); }, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.prepare();
        prompts.boxes.clear();
        recorded.launches.clear();
        gearClicks.clicks = 0;

        ASSERT_TRUE (clickButton (m.openManualButton));

        if (c.opens)
        {
            EXPECT_EQ (recorded.launches, juce::StringArray ("xdg-open|" + manual.getFullPathName()));
            EXPECT_TRUE (prompts.boxes.empty());
            EXPECT_TRUE (dispatchUntil ([&] { return gearClicks.clicks == 1; }, 5000));   // the window closes the menu
        }
        else
        {
            pump();
            EXPECT_TRUE (recorded.launches.isEmpty());
            ASSERT_EQ (prompts.boxes.size(), 1u);
            EXPECT_EQ (prompts.boxes[0].title, "Manual Not Found");
            EXPECT_EQ (prompts.boxes[0].message, "Sorry, we can't find the manual at " + manual.getFullPathName()
                                                     + ". Please reinstall the plugin.");
            EXPECT_EQ (prompts.boxes[0].buttons, juce::StringArray ({ "OK" }));
            EXPECT_EQ (gearClicks.clicks, 0);   // the menu stays open
        }
    }
}

TEST_F (SideMenuTest, ErrorLogIsShownInItsFolder)
{
    RecordedLaunches recorded;
    auto& m = open();
    const auto log = processor->getErrorLogFile();
    ASSERT_TRUE (log.existsAsFile());

    ASSERT_TRUE (clickButton (m.showErrorLogButton));
    EXPECT_EQ (recorded.launches, juce::StringArray ("xdg-open|" + log.getParentDirectory().getFullPathName()));
}

// A desktop without xdg-utils: the real start finds no xdg-open in PATH, and the
// user is told where the file is.
namespace
{
    /** A factory folder whose manual's full path is exactly `length` characters
        long (at least as long as `base` allows), made under `base`. */
    juce::File factoryWithManualPathOf (const juce::File& base, int length)
    {
        const juce::String manualName ("Zelvanto 3 Manual.pdf");
        const auto fixed = base.getFullPathName().length() + 2 + manualName.length();
        const auto folder = base.getChildFile ("f" + juce::String::repeatedString ("x", juce::jmax (0, length - fixed - 1)));
        folder.createDirectory();
        folder.getChildFile (manualName).replaceWithText ("%PDF-1.4\n");
        return folder;
    }

    /** Sets the factory folder for the life of the object. */
    struct ScopedFactoryRoot
    {
        explicit ScopedFactoryRoot (const juce::File& folder) : previous (DataFolders::getFactoryDataRoot())
        {
            DataFolders::setFactoryDataRoot (folder);
        }
        ~ScopedFactoryRoot()   { DataFolders::setFactoryDataRoot (previous); }
        const juce::File previous;
    };

    /** A stand-in for xdg-open in `bin` that ends with `exitCode`. */
    void writeStandInOpener (const juce::File& bin, int exitCode)
    {
        bin.createDirectory();
        const auto script = bin.getChildFile (DesktopLauncher::programName);
        ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nexit " + juce::String (exitCode) + "\n", false, false, "\n"));
        ASSERT_TRUE (script.setExecutePermission (true));
    }
}

TEST_F (SideMenuTest, WithoutXdgOpenAnErrorNamesTheFileToOpenByHand)
{
    const auto log = processor->getErrorLogFile();
    ASSERT_TRUE (log.existsAsFile());

    const auto emptyBin = folders.root.getChildFile ("empty bin");
    ASSERT_TRUE (emptyBin.createDirectory());
    const ScopedEnvironment path ("PATH", emptyBin.getFullPathName());

    // The window as the user sees it: the menu at the right, the toasts above.
    ZV3DigitalLookAndFeel lookAndFeel;
    juce::Component window;
    window.setLookAndFeel (&lookAndFeel);
    const juce::ScopeGuard restoreLookAndFeel { [&window] { window.setLookAndFeel (nullptr); } };
    window.setSize (800, 550);
    auto& m = open();
    window.addAndMakeVisible (m);
    m.setBounds (520, 0, SideMenuModal::menuWidth, 550);
    NotificationToast stack (processor->getNotifications());
    window.addChildComponent (stack);
    stack.setBounds (window.getLocalBounds());

    // Manuals whose paths take one line of the toast, two, and more than two;
    // then the error log where this machine keeps it.
    struct Case { juce::String what; int manualPathLength; };
    const Case cases[] = { { "manual, short path", 40 }, { "manual, 80 characters", 80 },
                           { "manual, 200 characters", 200 }, { "error log", 0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto factory = factoryWithManualPathOf (folders.root.getChildFile ("paths"), c.manualPathLength);
        const ScopedFactoryRoot root (factory);
        const auto file = c.manualPathLength > 0 ? DataFolders::getManualFile() : log;
        if (c.manualPathLength > 40)
        {
            ASSERT_EQ (file.getFullPathName().length(), c.manualPathLength);
        }

        ASSERT_TRUE (clickButton (c.manualPathLength > 0 ? m.openManualButton : m.showErrorLogButton));
        pump();

        const auto shown = "ERROR: No xdg-open (xdg-utils) to " + juce::String (c.manualPathLength > 0 ? "open the manual"
                                                                                                       : "show the error log")
                         + ". Open it by hand: " + file.getFullPathName();
        ASSERT_GT (stack.toasts.size(), 0);
        auto* toast = stack.toasts.getLast();
        EXPECT_EQ (toast->message, shown);
        EXPECT_EQ (toast->type, (int) Toast::error);
        EXPECT_TRUE (log.loadFileAsString().contains (shown)) << "the error log has the line";
        EXPECT_TRUE (prompts.boxes.empty());
        EXPECT_EQ (gearClicks.clicks, 0);   // the menu stays open under the message

        // Drawn whole, however long the path: the toast holds the ink of the
        // whole message written on one line.
        const auto image = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
        Snapshots::writePng (image, "side-menu-without-xdg-open-" + juce::String (c.manualPathLength) + ".png");
        const auto expected = Snapshots::textInkOnOneLine (shown, ZV3DigitalLookAndFeel::fontFor (*toast, juce::Font (18.0f)),
                                                           Toast::getColourForType (Toast::error));
        const auto area = toast->getBounds().withTrimmedRight (toast->getDismissAreaWidth());
        EXPECT_NEAR ((double) Snapshots::textInk (image, area), (double) expected, 0.03 * expected) << toast->message;

        // Dismissed by a press on its "DISMISS", as a user does.
        toast->mouseDown (MouseEvents::at (*toast, { toast->getWidth() - 10.0f, 10.0f }));
        pump();
    }
}

TEST_F (SideMenuTest, WhenXdgOpenFailsAnErrorNamesTheFileToOpenByHand)
{
    const auto manual = folders.factory.getChildFile ("Zelvanto 3 Manual.pdf");
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4\n"));
    const auto log = processor->getErrorLogFile();

    auto& m = open();
    NotificationToast stack (processor->getNotifications());
    stack.setBounds (0, 0, 800, 550);

    // xdg-open is there but finds no application for the file (it exits with
    // 3), or opens it (0).
    struct Case { const char* what; juce::Button* button; int exitCode; juce::String shown; };
    const Case cases[] =
    {
        { "manual, no application", &m.openManualButton, 3,
          "ERROR: xdg-open could not open the manual (exit code 3). Open it by hand: " + manual.getFullPathName() },
        { "error log, no application", &m.showErrorLogButton, 3,
          "ERROR: xdg-open could not show the error log (exit code 3). Open it by hand: " + log.getFullPathName() },
        { "manual, opened", &m.openManualButton, 0, {} },
        { "error log, opened", &m.showErrorLogButton, 0, {} },
    };

    int bin = 0;
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = folders.root.getChildFile ("bin " + juce::String (++bin));
        writeStandInOpener (folder, c.exitCode);
        const ScopedEnvironment path ("PATH", folder.getFullPathName());
        const auto toastsBefore = stack.toasts.size();

        ASSERT_TRUE (clickButton (*c.button));
        pump();

        // The stand-in ends at once; the menu's watcher (driven here, not by its
        // timer) hears of it.
        ASSERT_TRUE (dispatchUntil ([&m] { m.launchOutcomes.checkNow(); return m.launchOutcomes.size() == 0; }, 10000))
            << "xdg-open never ended";
        pump();

        if (c.shown.isEmpty())
        {
            EXPECT_EQ (stack.toasts.size(), toastsBefore);
            continue;
        }

        ASSERT_EQ (stack.toasts.size(), toastsBefore + 1);
        EXPECT_EQ (stack.toasts.getLast()->message, c.shown);
        EXPECT_EQ (stack.toasts.getLast()->type, (int) Toast::error);
        EXPECT_TRUE (log.loadFileAsString().contains (c.shown)) << "the error log has the line";
    }
}

// A viewer stays open as long as the user reads: the process that waits for
// xdg-open to report how it ended must not keep the host's X connections,
// sound devices, sockets or pipes all that while. A stand-in for xdg-open
// writes down what its parent (the waiting process) and it itself hold.
namespace
{
    /** What each descriptor of process `pid` ("self" for this one) leads to:
        a path, "pipe:[inode]", "socket:[inode]"... */
    std::map<int, juce::String> descriptorsOf (const juce::String& pid)
    {
        std::map<int, juce::String> targets;
        const auto folder = "/proc/" + pid + "/fd";

        if (auto* listing = ::opendir (folder.toRawUTF8()))
        {
            const int own = ::dirfd (listing);
            while (auto* entry = ::readdir (listing))
            {
                const juce::String name (entry->d_name);
                if (! name.containsOnly ("0123456789") || name.getIntValue() == own)
                    continue;

                char target[4096];
                const auto length = ::readlink ((folder + "/" + name).toRawUTF8(), target, sizeof (target) - 1);
                if (length >= 0)
                    targets[name.getIntValue()] = juce::String::fromUTF8 (target, (int) length);
            }
            ::closedir (listing);
        }

        return targets;
    }

    /** The stand-in's notes: "parent <pid>", then "<fd> <target>" lines for
        the parent, "program", then the same for the program itself. */
    struct HeldDescriptors
    {
        explicit HeldDescriptors (const juce::File& notes)
        {
            juce::StringArray lines;
            notes.readLines (lines);
            std::map<int, juce::String>* into = &parent;

            for (const auto& line : lines)
            {
                if (line.startsWith ("parent "))
                    parentPid = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
                else if (line.startsWith ("mapped "))
                    parentMappings = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
                else if (line == "program")
                    into = &program;
                else if (line.isNotEmpty())
                    (*into)[line.upToFirstOccurrenceOf (" ", false, false).getIntValue()] = line.fromFirstOccurrenceOf (" ", false, false);
            }
        }

        int parentPid = 0, parentMappings = -1;
        std::map<int, juce::String> parent, program;
    };

    juce::String describe (const std::map<int, juce::String>& descriptors)
    {
        juce::StringArray lines;
        for (auto& [descriptor, target] : descriptors)
            lines.add (juce::String (descriptor) + " " + target);
        return lines.joinIntoString (", ");
    }
}

TEST_F (SideMenuTest, TheProcessWaitingForXdgOpenHoldsNothingOfTheHost)
{
    const auto manual = folders.factory.getChildFile ("Zelvanto 3 Manual.pdf");
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4\n"));
    auto& m = open();

    // Descriptors of the host's own, inherited by whatever it forks (not
    // close-on-exec, as many a host's are): a file, a pipe, a socket.
    const auto hostFile = folders.root.getChildFile ("a file of the host");
    const int file = ::open (hostFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0600);
    int pipeEnds[2] = { -1, -1 }, sockets[2] = { -1, -1 };
    ASSERT_EQ (::pipe (pipeEnds), 0);
    ASSERT_EQ (::socketpair (AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    ASSERT_GE (file, 0);
    const juce::ScopeGuard closeThem { [&]
    {
        for (int descriptor : { file, pipeEnds[0], pipeEnds[1], sockets[0], sockets[1] })
            ::close (descriptor);
    } };

    // A shared mapping of the host's, as a sound device's pages or JACK's
    // shared memory are: a forked copy would keep it (and the device) until
    // the viewer closes.
    const auto mappedFile = folders.root.getChildFile ("a mapping of the host");
    ASSERT_TRUE (mappedFile.replaceWithText (juce::String::repeatedString ("x", 4096)));
    const int mappedDescriptor = ::open (mappedFile.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (mappedDescriptor, 0);
    void* const mapping = ::mmap (nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, mappedDescriptor, 0);
    ::close (mappedDescriptor);
    ASSERT_NE (mapping, MAP_FAILED);
    const juce::ScopeGuard unmapIt { [mapping] { ::munmap (mapping, 4096); } };

    const auto notes = folders.root.getChildFile ("held.txt");
    const auto bin = folders.root.getChildFile ("listing bin");
    ASSERT_TRUE (bin.createDirectory());
    const auto script = bin.getChildFile (DesktopLauncher::programName);
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\n"
                                         "list() { for f in /proc/$1/fd/*; do echo \"${f##*/} $(readlink \"$f\")\"; done; }\n"
                                         "{ echo \"parent $PPID\"; echo \"mapped $(grep -c 'a mapping of the host' /proc/$PPID/maps)\";\n"
                                         "  list $PPID; echo program; list $$; } > \"$ZV3_NOTES.part\"\n"
                                         "mv \"$ZV3_NOTES.part\" \"$ZV3_NOTES\"\n",
                                         false, false, "\n"));
    ASSERT_TRUE (script.setExecutePermission (true));
    const ScopedEnvironment path ("PATH", bin.getFullPathName() + ":/usr/bin:/bin");
    const ScopedEnvironment notesTo ("ZV3_NOTES", notes.getFullPathName().toRawUTF8());

    struct Case { const char* what; juce::Button* button; };
    const Case cases[] = { { "Open Manual", &m.openManualButton }, { "Show Error Log", &m.showErrorLogButton } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        notes.deleteFile();

        ASSERT_TRUE (clickButton (*c.button));
        pump();
        ASSERT_EQ (m.launchOutcomes.size(), 1);

        // The stand-in writes its notes while its parent waits for it.
        ASSERT_TRUE (dispatchUntil ([&] { return notes.existsAsFile(); }, 20000)) << "the stand-in never ran";
        const HeldDescriptors held (notes);
        const auto ours = descriptorsOf ("self");   // the outcome's end is still ours, unread

        const auto isOurs = [&ours] (const juce::String& target)
        {
            for (auto& entry : ours)
                if (entry.second == target)
                    return true;
            return false;
        };

        // The waiting process: 0-2 on /dev/null and the outcome's pipe, whose
        // other end this process (the host) holds; none of the host's own.
        ASSERT_GT (held.parentPid, 1);
        EXPECT_NE (held.parentPid, (int) ::getpid());
        ASSERT_EQ (held.parent.size(), 4u) << describe (held.parent);
        for (int stream : { 0, 1, 2 })
        {
            ASSERT_EQ (held.parent.count (stream), 1u) << describe (held.parent);
            EXPECT_EQ (held.parent.at (stream), "/dev/null") << stream;
        }
        EXPECT_EQ (held.parentMappings, 0) << "the waiting process keeps the host's shared mapping";
        const auto outcome = held.parent.rbegin()->second;
        EXPECT_TRUE (outcome.startsWith ("pipe:[")) << describe (held.parent);
        EXPECT_TRUE (isOurs (outcome)) << outcome << " is not the outcome's pipe; ours: " << describe (ours);
        EXPECT_NE (outcome, ours.at (pipeEnds[0]));

        // The program: 0 and 2 on /dev/null (1 is the file the stand-in writes
        // to), and nothing that this process holds, the outcome's pipe included.
        EXPECT_EQ (held.program.count (0) == 1 ? held.program.at (0) : "(closed)", "/dev/null");
        EXPECT_EQ (held.program.count (2) == 1 ? held.program.at (2) : "(closed)", "/dev/null");
        for (auto& [descriptor, target] : held.program)
        {
            if (target != "/dev/null")
            {
                EXPECT_FALSE (isOurs (target)) << "the program has " << descriptor << " " << target;
            }
        }

        // The stand-in ended well: no message, and the waiting process is gone
        // with it, never a child (or a zombie) of the host.
        ASSERT_TRUE (dispatchUntil ([&m] { m.launchOutcomes.checkNow(); return m.launchOutcomes.size() == 0; }, 20000))
            << "the waiting process never told how xdg-open ended";
        const auto waited = ::waitpid (held.parentPid, nullptr, WNOHANG);
        const auto why = errno;
        EXPECT_EQ (waited, -1);
        EXPECT_EQ (why, ECHILD);
        const auto stat = juce::File ("/proc/" + juce::String (held.parentPid) + "/stat");
        EXPECT_TRUE (dispatchUntil ([&]
        {
            const auto text = stat.loadFileAsString();   // empty once it is gone; "Z" while init has not reaped it yet
            return text.isEmpty() || text.fromLastOccurrenceOf (")", false, false).trimStart().startsWith ("Z");
        }, 20000)) << "the waiting process still runs";
    }
}

TEST_F (SideMenuTest, SnapshotOfTheMenu)
{
    // The menu as the user meets it: first without a folder of their own, then
    // while the scan that choosing one starts is running, then once it is done.
    auto& m = open();
    ZV3DigitalLookAndFeel lookAndFeel;
    m.setLookAndFeel (&lookAndFeel);

    // The scan reports from its own thread; its first report says it has begun.
    auto reports = std::make_shared<std::atomic<int>> (0);
    m.scanner.onStatusText = [reports] (const juce::String&) { ++*reports; };

    const juce::Colour background (0xff1d1d1d), white (0xffffffff), greyedOutline (0xff363636);

    const auto countBrightness = [] (const juce::Image& image, Rect area, float low, float high)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto b = image.getPixelAt (x, y).getBrightness();
                n += b >= low && b <= high ? 1 : 0;
            }
        return n;
    };

    // The three buttons of the folder row (22, 350, 236, 27), as laid out there.
    struct Button { const char* name; Rect area; };
    const Button row[] = { { "Set", { 22, 350, 74, 27 } }, { "Remove", { 103, 350, 71, 27 } }, { "Scan", { 181, 350, 75, 27 } } };

    struct State { const char* file; bool enabled[3]; bool statusShown; };
    const State states[] =
    {
        { "side-menu.png", { true, false, true }, false },          // no folder: nothing to remove
        { "side-menu-scanning.png", { false, true, false }, true }, // Set and Scan wait for the scan's end
        { "side-menu-after-scan.png", { true, true, true }, false },
    };

    for (int step = 0; step < 3; ++step)
    {
        const auto& state = states[step];
        SCOPED_TRACE (state.file);

        if (step == 1)
        {
            // "Set" with a folder of two instruments chosen. The scan opens each
            // plug-in on this thread, so it waits at its first file until this
            // thread runs; its first report is then delivered as the message
            // loop would deliver it.
            prompts.folderAnswer = pluginFolder ({ Kind::synth, Kind::counter });
            m.buttonClicked (&m.setFolderButton);
            for (int i = 0; i < 5000 && reports->load() == 0; ++i)
                juce::Thread::sleep (1);
            ASSERT_EQ (reports->load(), 1);
            m.scanner.dispatchPendingMessages();
            ASSERT_EQ (m.scanStatusLabel.getText(), "0% - Scanning:");
        }
        else if (step == 2)
        {
            ASSERT_TRUE (finishScan());
        }

        const auto image = m.createComponentSnapshot (m.getLocalBounds(), true, 1.0f);
        Snapshots::writePng (image, state.file);

        EXPECT_EQ (image.getPixelAt (5, 5), background);
        // (The rule at 485 lies under the error-log button.)
        for (int y : { 44, 45, 277, 278, 391, 392 })
            EXPECT_EQ (image.getPixelAt (140, y), white) << y;
        EXPECT_EQ (image.getPixelAt (140, 47), background);
        EXPECT_GT (countBrightness (image, { 22, 15, 236, 30 }, 0.95f, 1.0f), 50);     // "Settings"
        EXPECT_GT (countBrightness (image, { 22, 324, 236, 20 }, 0.78f, 0.86f), 50);   // the folder in light grey
        // (Its top rows hold the descenders of the white heading above it.)
        EXPECT_EQ (countBrightness (image, { 22, 327, 236, 17 }, 0.95f, 1.0f), 0);

        // An enabled button: a white outline and white text; a disabled one: a
        // dark grey outline and its text dimmed to half.
        for (int i = 0; i < 3; ++i)
        {
            const auto& b = row[i];
            const bool enabled = state.enabled[i];
            EXPECT_EQ (image.getPixelAt (b.area.getX(), b.area.getCentreY()), enabled ? white : greyedOutline) << b.name;
            EXPECT_EQ (image.getPixelAt (b.area.getRight() - 1, b.area.getCentreY()), enabled ? white : greyedOutline) << b.name;

            const auto inside = b.area.reduced (3);
            EXPECT_EQ (countBrightness (image, inside, 0.95f, 1.0f) > 10, enabled) << b.name;
            if (! enabled)
            {
                EXPECT_GT (countBrightness (image, inside, 0.45f, 0.65f), 10) << b.name;
            }
        }

        // The progress text in white above the folder, only while the scan runs.
        EXPECT_EQ (countBrightness (image, { 22, 284, 236, 20 }, 0.95f, 1.0f) > 20, state.statusShown);
    }

    m.setLookAndFeel (nullptr);
}
