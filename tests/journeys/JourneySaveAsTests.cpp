// A person saves the current state as a user preset in the built plug-in's real
// window: "Save As", a name and a description typed, "Save".

#include <gtest/gtest.h>

#include "JourneyWindow.h"
#include "core/platform/DataFolders.h"
#include "Palette.h"

namespace
{
    const juce::Colour panelColour (0xff1d1d1d);
}

TEST (JourneySaveAs, TypedNameAndDescriptionBecomeAUserPreset)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (PluginTestHost::Format::vst3, "ZV3 journey: save as");
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the top bar never showed: " << window.getError();

    // "Save As" in the top bar (590, 4, 50, 22): the dialog's panel (200, 200, 400,
    // 400) lies over a dark veil (looked at in the window's margin beside the
    // probability panel).
    ASSERT_TRUE (window.click (615, 15)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (400, 240, panelColour)) << "no dialog panel: " << window.getError();
    ASSERT_TRUE (window.waitForPixel (4, 700, juce::Colours::black, 8)) << "no veil: " << window.getError();

    // The name field (212, 270, 376, 37), then the description (212, 330, 376, 220).
    ASSERT_TRUE (window.click (400, 288)) << window.getError();
    ASSERT_TRUE (window.typeText ("Journey Groove")) << window.getError();
    ASSERT_TRUE (window.click (400, 440)) << window.getError();
    ASSERT_TRUE (window.typeText ("Typed through the X server.")) << window.getError();
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("save-as-typed.png")));

    // "Save" (402, 554, 186, 34).
    ASSERT_TRUE (window.click (495, 571)) << window.getError();

    const auto file = DataFolders::getUserPresetFolder().getChildFile ("Journey Groove.zv3pre");
    ASSERT_TRUE (window.waitUntil ([&] { return file.existsAsFile(); })) << file.getFullPathName();

    const auto preset = juce::parseXML (file);
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (preset->getStringAttribute ("presetname"), "Journey Groove");
    EXPECT_EQ (preset->getStringAttribute ("description"), "Typed through the X server.");

    // The saved preset is what the host now saves as the current one.
    EXPECT_TRUE (window.waitUntil ([&]
    {
        const auto state = window.readState();
        return state != nullptr && state->getStringAttribute ("preset.name") == "Journey Groove";
    }));

    // The dialog closed and the green toast tells of the save.
    EXPECT_TRUE (window.waitForPixel (400, 24, juce::Colour (0xff2bbc6a), 3)) << "no green toast: " << window.getError();
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("save-as-saved.png")));
}

// "Save" with the name left empty: the warning's box, drawn in the window, takes
// the keyboard focus; once Return has closed it, the dialog is still open and
// the next keys go into the name (not to the host, whose shortcuts they would
// trigger).
TEST (JourneySaveAs, AfterTheWarningForAMissingNameTheKeysGoIntoTheName)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (PluginTestHost::Format::vst3, "ZV3 journey: save as without a name");
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the top bar never showed: " << window.getError();

    ASSERT_TRUE (window.click (615, 15)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (400, 240, panelColour)) << "no dialog panel: " << window.getError();

    // "Save" (402, 554, 186, 34) with no name: the box "Fields Required", drawn
    // in the middle of the window (about 350 x 150), over the description field.
    ASSERT_TRUE (window.click (495, 571)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (550, 460, Palette::messageBox)) << "no warning box: " << window.getError();
    EXPECT_TRUE (window.findWindows ("Fields Required").isEmpty()) << "the box is a window of its own";
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("save-as-no-name-warning.png")));

    ASSERT_TRUE (window.pressKeys ("Return")) << window.getError();
    ASSERT_TRUE (window.waitForPixel (550, 460, panelColour)) << "the box stayed: " << window.getError();

    // No click into the field: the caret is back in it.
    ASSERT_TRUE (window.typeText ("After Warning")) << window.getError();
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("save-as-after-warning-typed.png")));
    ASSERT_TRUE (window.click (495, 571)) << window.getError();

    const auto file = DataFolders::getUserPresetFolder().getChildFile ("After Warning.zv3pre");
    EXPECT_TRUE (window.waitUntil ([&] { return file.existsAsFile(); })) << "the typed name did not reach the field";
}
