// A person uses the preset browser in the built plug-in's real window: opens it
// from the preset button, picks a factory preset and sees its settings arrive,
// saves them as a preset of their own, finds it under "USER" and loads it again.

#include <gtest/gtest.h>

#include "JourneyWindow.h"
#include "core/platform/DataFolders.h"
#include "core/state/KeyList.h"
#include "Palette.h"

namespace
{
    const juce::Colour selectedRowColour (0xff6c6c6c), toastGreen (0xff2bbc6a);

    // Where the window puts things (800 x 800): the preset button, "Save As", and
    // the browser's two lists under the top bar, rows 22 pixels high.
    const juce::Point<int> presetButton (400, 15), saveAsButton (615, 15);
    const juce::Point<int> nameField (400, 288), dialogSave (495, 571), dismissToast (760, 45);

    juce::Point<int> folderRow (int row)   { return { 75, 90 + 22 * row + 11 }; }
    juce::Point<int> presetRow (int row)   { return { 288, 90 + 22 * row + 11 }; }


    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    /** The program a host sees at each index: the factory presets first, in the
        order the browser's "FACTORY" folder lists them. */
    int programIndexOf (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (int i = 0; i < instance.getNumPrograms(); ++i)
            if (instance.getProgramName (i) == name)
                return i;
        return -1;
    }
}

TEST (JourneyPresetBrowser, PickAFactoryPresetSaveItAsYourOwnAndLoadItAgain)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (PluginTestHost::Format::vst3, "ZV3 journey: preset browser");
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the top bar never showed: " << window.getError();

    const auto click = [&window] (juce::Point<int> p) { return window.click (p.x, p.y); };
    const auto savedPresetIs = [&window] (const juce::String& name)
    {
        return window.waitUntil ([&]
        {
            const auto state = window.readState();
            return state != nullptr && state->getStringAttribute ("preset.name") == name;
        });
    };

    // "Init" at first: one beat, C major.
    EXPECT_EQ (window.savedParameter ("looplength"), "1.0");
    EXPECT_EQ (window.savedParameter ("key"), "0.0");
    EXPECT_EQ (window.parameterText ("Song Key"), "C Major");

    // The preset button opens the browser on "FACTORY", the second folder row.
    ASSERT_TRUE (click (presetButton)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (115, folderRow (1).y, selectedRowColour)) << "no browser on FACTORY: " << window.getError();

    // The preset button as it shows "Init" with the browser open.
    const auto presetButtonPicture = [&window] { return window.capture().getClippedImage ({ 300, 4, 200, 22 }).createCopy(); };
    const auto showingInit = presetButtonPicture();

    // "Pulse Bass", found where the host's program list puts it.
    const auto pulseRow = programIndexOf (window.getInstance(), "Pulse Bass");
    ASSERT_GE (pulseRow, 0);
    ASSERT_TRUE (click (presetRow (pulseRow))) << window.getError();

    // Its settings arrive a moment later: eight beats in A minor.
    ASSERT_TRUE (savedPresetIs ("Pulse Bass"));
    EXPECT_EQ (window.savedParameter ("looplength"), "8.0");
    EXPECT_EQ (window.savedParameter ("key"), "30.0");
    // The host sees them too.
    EXPECT_TRUE (window.waitUntil ([&] { return window.parameterText ("Song Key") == getKeyName (30); }, 3000))
        << window.parameterText ("Song Key");
    ASSERT_TRUE (window.waitForPixel (430, presetRow (pulseRow).y, selectedRowColour)) << window.getError();

    // The preset button names it, while the pointer rests where it clicked.
    EXPECT_TRUE (window.waitUntil ([&] { return ! samePixels (presetButtonPicture(), showingInit); }, 3000))
        << "the preset button still shows the preset before";
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("browser-factory-preset.png")));
    std::cout << DataFolders::getUserDataFolder().getChildFile ("ZV3 Error Log.txt").loadFileAsString() << std::endl;

    // Closed again with the preset button, then "Save As" under a name of one's own.
    ASSERT_TRUE (click (presetButton)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 200, juce::Colour (0xff1d1d1d))) << "the browser did not close: " << window.getError();
    ASSERT_TRUE (click (saveAsButton)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (4, 700, juce::Colours::black, 8)) << "no dialog: " << window.getError();
    ASSERT_TRUE (click (nameField)) << window.getError();
    ASSERT_TRUE (window.typeText ("My Pulse")) << window.getError();
    ASSERT_TRUE (click (dialogSave)) << window.getError();

    const auto file = DataFolders::getUserPresetFolder().getChildFile ("My Pulse.zv3pre");
    ASSERT_TRUE (window.waitUntil ([&] { return file.existsAsFile(); })) << file.getFullPathName();
    ASSERT_TRUE (savedPresetIs ("My Pulse"));

    // The green toast is dismissed before the window takes clicks again.
    ASSERT_TRUE (window.waitForPixel (400, 24, toastGreen)) << "no green toast: " << window.getError();
    ASSERT_TRUE (click (dismissToast)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the toast stayed: " << window.getError();

    // Something else first: "Init", the first factory row.
    ASSERT_TRUE (click (presetButton)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (115, folderRow (1).y, selectedRowColour)) << window.getError();
    ASSERT_TRUE (click (presetRow (0))) << window.getError();
    ASSERT_TRUE (savedPresetIs ("Init"));
    EXPECT_EQ (window.savedParameter ("looplength"), "1.0");

    // "USER" lists the saved preset; a click loads it again.
    ASSERT_TRUE (click (folderRow (0))) << window.getError();
    ASSERT_TRUE (window.waitForPixel (115, folderRow (0).y, selectedRowColour)) << "USER not chosen: " << window.getError();
    ASSERT_TRUE (click (presetRow (0))) << window.getError();
    ASSERT_TRUE (savedPresetIs ("My Pulse"));
    EXPECT_EQ (window.savedParameter ("looplength"), "8.0");
    EXPECT_EQ (window.savedParameter ("key"), "30.0");
    ASSERT_TRUE (window.waitForPixel (430, presetRow (0).y, selectedRowColour)) << window.getError();
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("browser-user-preset.png")));
}
