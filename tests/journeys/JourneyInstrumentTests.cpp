// A person hosts a Debian instrument in the built plug-in's real window: the
// side menu's "Scan" finds it, the synth button's menu loads it, the open-editor
// button shows its own editor in a window of its own, and "Remove Synth" takes
// it away again, window first.

#include <gtest/gtest.h>

#include "JourneyWindow.h"

namespace
{
    const juce::Colour white (0xffffffff), windowColour (0xff1d1d1d);
    const juce::File instrumentFile ("/usr/lib/vst/amsynth_vst.so");

    juce::String hostedName (JourneyWindow& window)
    {
        const auto state = window.readState();
        return state != nullptr ? state->getStringAttribute ("plugin") : juce::String();
    }

    /** How many pixels differ from the one at the top-left corner: a window that
        draws something is not one flat colour. */
    int pixelsUnlikeTheCorner (const juce::Image& image)
    {
        const auto corner = image.getPixelAt (0, 0);
        int n = 0;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                n += image.getPixelAt (x, y) != corner ? 1 : 0;
        return n;
    }

    int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
        return n;
    }
}

TEST (JourneyInstrument, ScannedInstrumentLoadsFromTheMenuAndShowsItsEditor)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    if (! instrumentFile.existsAsFile())
        GTEST_SKIP() << "needs amsynth (scripts/packages.sh installs it)";

    // The default plug-in folders are one of the test's own, holding only amsynth
    // (under the test program's own home folder, which goes when it ends).
    const auto pluginFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                  .getNonexistentChildFile ("journey-vst", "", false);
    ASSERT_TRUE (pluginFolder.createDirectory());
    ASSERT_TRUE (instrumentFile.createSymbolicLink (pluginFolder.getChildFile (instrumentFile.getFileName()), true));
    const ScopedEnvironment vstPath ("VST_PATH", pluginFolder.getFullPathName());

    {
        JourneyWindow window (PluginTestHost::Format::vst3, "ZV3 journey: instrument");
        ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
        ASSERT_TRUE (window.waitForPixel (5, 15, juce::Colour (0xff292929))) << "the top bar never showed: " << window.getError();

        // The gear (778, 4, 22, 22) opens the side menu at x 520; its rule under
        // "Settings" is white.
        ASSERT_TRUE (window.click (789, 15)) << window.getError();
        ASSERT_TRUE (window.waitForPixel (660, 45, white)) << "no side menu: " << window.getError();

        // "Scan" (520 + 181, 350, 75, 27). The scan ends when "Scan" is usable
        // again, and the instrument is in the list the settings file keeps.
        ASSERT_TRUE (window.click (738, 363)) << window.getError();
        window.settle (200);
        EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("instrument-scan.png")));

        ASSERT_TRUE (window.waitUntil ([&]
        {
            const auto image = window.capture();
            // "Scan" is drawn in white again (disabled buttons are grey).
            return image.isValid() && brightPixels (image, { 701, 352, 75, 23 }) > 20;
        }, 60000)) << "the scan did not end";

        ASSERT_TRUE (window.click (789, 15)) << window.getError();
        ASSERT_TRUE (window.waitForPixel (660, 45, windowColour)) << "the side menu stayed: " << window.getError();

        // The synth button (10 + 145, 80 + 20, 125, 20) shows "Load"; its menu
        // lists amsynth, the only instrument, as its first item under the button.
        ASSERT_TRUE (window.click (217, 110)) << window.getError();
        ASSERT_FALSE (window.waitForMenu().isEmpty()) << "no synth menu";
        ASSERT_TRUE (window.click (200, 134)) << window.getError();

        // 200 ms later the instrument is loaded and named in the state.
        ASSERT_TRUE (window.waitUntil ([&] { return hostedName (window).isNotEmpty(); }, 20000)) << "nothing was loaded";
        const auto name = hostedName (window);
        EXPECT_TRUE (name.containsIgnoreCase ("amsynth")) << name;
        // The synth button names it once the instrument is ready.
        juce::Image loaded;
        EXPECT_TRUE (window.waitUntil ([&]
        {
            loaded = window.capture();
            return loaded.isValid() && brightPixels (loaded, { 157, 102, 121, 16 }) > 20;
        })) << "no name on the synth button";
        EXPECT_TRUE (JourneyWindow::writePng (loaded, JourneyWindow::outputFile ("instrument-loaded.png")));

        // The open-editor button (10 + 275, 100, 20, 20) opens "Plugin Window"
        // with amsynth's own editor in it.
        ASSERT_TRUE (window.click (295, 110)) << window.getError();
        juce::StringArray editors;
        ASSERT_TRUE (window.waitUntil ([&] { editors = window.findWindows ("Plugin Window"); return editors.size() == 1; }, 20000))
            << "no instrument window";

        const auto editorWindow = (unsigned long) editors[0].getLargeIntValue();
        juce::Image editorImage;
        ASSERT_TRUE (window.waitUntil ([&]
        {
            window.settle (100);
            editorImage = JourneyWindow::captureWindow (editorWindow);
            return editorImage.isValid() && pixelsUnlikeTheCorner (editorImage) > 1000;
        }, 20000)) << "the instrument's editor drew nothing";
        EXPECT_TRUE (JourneyWindow::writePng (editorImage, JourneyWindow::outputFile ("instrument-editor.png")));
        EXPECT_GE (editorImage.getWidth(), 200);
        EXPECT_GE (editorImage.getHeight(), 150);

        // A second click leaves the one window.
        ASSERT_TRUE (window.click (295, 110)) << window.getError();
        window.settle (300);
        EXPECT_EQ (window.findWindows ("Plugin Window").size(), 1);

        // "Remove Synth", now first in the menu, closes the window at once and
        // removes the instrument 200 ms later.
        ASSERT_TRUE (window.click (217, 110)) << window.getError();
        ASSERT_FALSE (window.waitForMenu().isEmpty()) << "no synth menu";
        ASSERT_TRUE (window.click (200, 134)) << window.getError();
        EXPECT_TRUE (window.waitUntil ([&] { return window.findWindows ("Plugin Window").isEmpty(); }, 10000));
        EXPECT_TRUE (window.waitUntil ([&] { return hostedName (window).isEmpty(); }, 10000));
        window.settle (200);
        EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("instrument-removed.png")));
    }

    pluginFolder.deleteRecursively();
}
