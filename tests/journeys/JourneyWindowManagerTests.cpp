// A person types into the window's text fields on a desktop with a window
// manager, which hands the X keyboard focus to the window's frame and back as
// dialogs and messages come and go: two presets saved one after the other with
// the message between them dismissed, Escape in the "Save As" dialog, a name
// typed after the warning for a missing one, and a folder typed into the
// folder chooser.

#include <gtest/gtest.h>

#include "JourneyWindow.h"
#include "core/platform/DataFolders.h"
#include "core/state/SettingsFile.h"
#include "Palette.h"

namespace
{
    // Where the window puts things (800 x 800): "Save As" in the top bar, the
    // dialog's name field and "Save", the first toast's "DISMISS", the gear and
    // the side menu's "Set".
    const juce::Point<int> wmSaveAs (615, 15), wmNameField (400, 288), wmDescriptionField (400, 440);
    const juce::Point<int> wmSave (495, 571), wmDismiss (760, 45);
    const juce::Point<int> wmGear (789, 15), wmSetFolder (580, 363);

    // A point of a message box's background in the middle of the window (the
    // box is about 350 x 150), where the dialog shows its description field.
    const juce::Point<int> wmInBox (550, 460);

    // The instrument's "Load" button in "Playback".
    const juce::Point<int> wmLoadInstrument (217, 119);

    // The window's own background right of "Playback", the "Velocity" tab and
    // a point inside its top-left corner that turns green when it is on.
    const juce::Point<int> wmBackground (650, 200), wmVelocityTab (88, 639), wmVelocityOn (20, 626);
    const juce::Colour wmTabOn (0xff00dc96);

    // The folder chooser the framework draws in the window (100, 150, 600, 500):
    // its "file:" field and its "Open" button.
    const juce::Point<int> wmChooserFileField (400, 587), wmChooserOpen (644, 626);

    /** The custom plug-in folder as the settings file on disk holds it. */
    juce::String savedCustomFolder()
    {
        if (const auto xml = juce::parseXML (SettingsFile::getUserFile()))
            for (auto* value : xml->getChildIterator())
                if (value->getStringAttribute ("name") == SettingsFile::customPluginFolderKey)
                    return value->getStringAttribute ("val");
        return {};
    }

    /** "Save As", a name and a description typed into their fields, "Save":
        true once the preset file holds both. */
    ::testing::AssertionResult saveTypedPreset (JourneyWindow& window, const juce::String& name)
    {
        if (! window.click (wmSaveAs.x, wmSaveAs.y) || ! window.waitForPixel (400, 240, Palette::background))
            return ::testing::AssertionFailure() << "no dialog: " << window.getError();

        const auto description = "About " + name;
        if (! window.click (wmNameField.x, wmNameField.y) || ! window.typeText (name)
            || ! window.click (wmDescriptionField.x, wmDescriptionField.y) || ! window.typeText (description))
            return ::testing::AssertionFailure() << window.getError();

        window.saveCapture (JourneyWindow::outputFile ("window-manager-typed-" + name + ".png"));

        if (! window.click (wmSave.x, wmSave.y))
            return ::testing::AssertionFailure() << window.getError();

        const auto file = DataFolders::getUserPresetFolder().getChildFile (name + ".zv3pre");
        if (! window.waitUntil ([&] { return file.existsAsFile(); }))
        {
            window.saveCapture (JourneyWindow::outputFile ("window-manager-not-saved-" + name + ".png"));
            return ::testing::AssertionFailure() << "no preset " << file.getFullPathName();
        }

        const auto preset = juce::parseXML (file);
        if (preset == nullptr || preset->getStringAttribute ("presetname") != name
            || preset->getStringAttribute ("description") != description)
            return ::testing::AssertionFailure() << "the preset file does not hold the name " << name
                                                 << " and the description " << description;

        return ::testing::AssertionSuccess();
    }
}

TEST (JourneyWindowManager, TextFieldsTakeTheKeysAfterDialogsAndMessages)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // The scan a new custom folder starts finds nothing of the system's.
    const auto noPlugins = DataFolders::getUserDataFolder().getChildFile ("no plugins");
    ASSERT_TRUE (noPlugins.createDirectory());
    const ScopedEnvironment vstPath ("VST_PATH", noPlugins.getFullPathName().toRawUTF8());

    // The journey runs on a desktop with a window manager; where none can be
    // started on the journey's display, it cannot run at all.
    JourneyWindow window (PluginTestHost::Format::vst3, "ZV3 journey: window manager");
    if (! window.isUnderWindowManager())
        GTEST_SKIP() << "no window manager runs on this display: " << window.getError();
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the top bar never showed: " << window.getError();

    // A first preset, then the green message dismissed.
    ASSERT_TRUE (saveTypedPreset (window, "First"));
    ASSERT_TRUE (window.waitForPixel (400, 24, Palette::toastGreen, 3)) << "no green toast: " << window.getError();
    ASSERT_TRUE (window.click (wmDismiss.x, wmDismiss.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the toast stayed: " << window.getError();

    // A second one after the message: the field takes the keys again.
    ASSERT_TRUE (saveTypedPreset (window, "Second"));
    ASSERT_TRUE (window.waitForPixel (400, 24, Palette::toastGreen, 3)) << "no green toast: " << window.getError();
    ASSERT_TRUE (window.click (wmDismiss.x, wmDismiss.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the toast stayed: " << window.getError();

    // Escape in the name field closes the dialog and saves nothing.
    ASSERT_TRUE (window.click (wmSaveAs.x, wmSaveAs.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (400, 240, Palette::background)) << "no dialog: " << window.getError();
    ASSERT_TRUE (window.click (wmNameField.x, wmNameField.y)) << window.getError();
    ASSERT_TRUE (window.typeText ("Third")) << window.getError();
    ASSERT_TRUE (window.pressKeys ("Escape")) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "Escape left the dialog open: " << window.getError();
    EXPECT_FALSE (DataFolders::getUserPresetFolder().getChildFile ("Third.zv3pre").exists());

    // "Save" with the name left empty: once Return has closed the warning, the
    // dialog is still open and the next keys go into the name, not to the
    // host's window, which the manager would give them to.
    ASSERT_TRUE (window.click (wmSaveAs.x, wmSaveAs.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (400, 240, Palette::background)) << "no dialog: " << window.getError();

    // "Save" with no name: the box "Fields Required", drawn in the middle of
    // the window over the description field.
    ASSERT_TRUE (window.click (wmSave.x, wmSave.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (wmInBox.x, wmInBox.y, Palette::messageBox)) << "no warning: " << window.getError();
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("window-manager-no-name-warning.png")));

    // The X keyboard focus stays in the plug-in's window while the box is up:
    // a box of its own took it, and the manager gave it to the host's window
    // once the box closed.
    EXPECT_TRUE (window.waitUntil ([&] { return window.pluginHasKeyboardFocus(); }))
        << "the warning took the X keyboard focus out of the plug-in's window";

    ASSERT_TRUE (window.pressKeys ("Return")) << window.getError();
    ASSERT_TRUE (window.waitForPixel (wmInBox.x, wmInBox.y, Palette::background)) << "the box stayed: " << window.getError();

    // No click into the field: the keys are the plug-in's, and go into the name.
    ASSERT_TRUE (window.typeText ("After Warning")) << window.getError();
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("window-manager-after-warning-typed.png")));
    ASSERT_TRUE (window.click (wmSave.x, wmSave.y)) << window.getError();

    const auto file = DataFolders::getUserPresetFolder().getChildFile ("After Warning.zv3pre");
    ASSERT_TRUE (window.waitUntil ([&] { return file.existsAsFile(); })) << "the typed name did not reach the field";
    ASSERT_TRUE (window.waitForPixel (400, 24, Palette::toastGreen, 3)) << "no green toast: " << window.getError();
    ASSERT_TRUE (window.click (wmDismiss.x, wmDismiss.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the toast stayed: " << window.getError();

    // The folder chooser's path, typed: the side menu's "Set", the whole path
    // into the chooser's "file:" field, "Open". The folder becomes the custom
    // plug-in folder.
    const auto folder = DataFolders::getUserDataFolder().getChildFile ("Typed Plugins");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (window.click (wmGear.x, wmGear.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (660, 45, Palette::white)) << "no side menu: " << window.getError();
    ASSERT_TRUE (window.click (wmSetFolder.x, wmSetFolder.y)) << window.getError();
    ASSERT_TRUE (window.waitUntil ([&]
    {
        // The chooser lies over the side menu's white rule under "Settings".
        const auto image = window.capture();
        return image.isValid() && image.getPixelAt (660, 278).getBrightness() < 0.5f;
    })) << "no folder chooser";

    ASSERT_TRUE (window.click (wmChooserFileField.x, wmChooserFileField.y)) << window.getError();
    ASSERT_TRUE (window.typeText (folder.getFullPathName())) << window.getError();
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("window-manager-folder-typed.png")));
    ASSERT_TRUE (window.click (wmChooserOpen.x, wmChooserOpen.y)) << window.getError();

    EXPECT_TRUE (window.waitUntil ([&] { return savedCustomFolder() == folder.getFullPathName(); }))
        << "the custom folder is \"" << savedCustomFolder() << "\"";
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("window-manager-folder-chosen.png")));
}

TEST (JourneyWindowManager, ClicksOutsideTextFieldsLeaveTheKeysWithTheHost)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (PluginTestHost::Format::vst3, "ZV3 journey: keys with the host");
    if (! window.isUnderWindowManager())
        GTEST_SKIP() << "no window manager runs on this display: " << window.getError();
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the top bar never showed: " << window.getError();

    // A text field takes the keys, as the other journey types into them.
    ASSERT_TRUE (window.click (wmSaveAs.x, wmSaveAs.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (400, 240, Palette::background)) << "no dialog: " << window.getError();
    ASSERT_TRUE (window.click (wmNameField.x, wmNameField.y)) << window.getError();
    EXPECT_TRUE (window.waitUntil ([&] { return window.pluginHasKeyboardFocus(); }))
        << "the name field did not take the X keyboard focus";
    ASSERT_TRUE (window.pressKeys ("Escape")) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "Escape left the dialog open: " << window.getError();

    // The user turns to the host's window: the keys are the host's.
    ASSERT_TRUE (window.focusHostWindow()) << window.getError();
    ASSERT_TRUE (window.waitUntil ([&] { return ! window.pluginHasKeyboardFocus(); }))
        << "the host's window did not get the X keyboard focus";

    // The background, then a tab: once the tab shows its page both clicks
    // have reached the window, and the keys are still the host's.
    ASSERT_TRUE (window.click (wmBackground.x, wmBackground.y)) << window.getError();
    ASSERT_TRUE (window.click (wmVelocityTab.x, wmVelocityTab.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (wmVelocityOn.x, wmVelocityOn.y, wmTabOn))
        << "Velocity did not turn on: " << window.getError();
    EXPECT_TRUE (window.waitUntil ([&] { return ! window.pluginHasKeyboardFocus(); }))
        << "the plug-in kept the X keyboard focus after clicks on no text field";

    // The instrument's "Load" with no plug-ins known: the box "No Plugins
    // Found" takes the keys while it is up; once Return has closed it, with no
    // text field to type into, they are the host's again.
    ASSERT_TRUE (window.click (wmLoadInstrument.x, wmLoadInstrument.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (wmInBox.x, wmInBox.y, Palette::messageBox)) << "no message: " << window.getError();
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("window-manager-no-plugins.png")));
    EXPECT_TRUE (window.waitUntil ([&] { return window.pluginHasKeyboardFocus(); }))
        << "the message did not take the X keyboard focus";
    ASSERT_TRUE (window.pressKeys ("Return")) << window.getError();
    ASSERT_TRUE (window.waitForPixel (wmInBox.x, wmInBox.y, Palette::background)) << "the message stayed: " << window.getError();
    EXPECT_TRUE (window.waitUntil ([&] { return ! window.pluginHasKeyboardFocus(); }))
        << "the plug-in kept the X keyboard focus after the message";
}
