// A person switches pages of the probability panel in the built plug-in's real
// window, and sees the tabs that Trigger mode does not use go grey while the
// host has the loop mode on Trigger.

#include <gtest/gtest.h>

#include "JourneyWindow.h"
#include "Palette.h"

namespace
{
    const juce::Colour green (0xff00dc96), grey (0xff363636), dark (0xff1d1d1d);

    // The panel lies at (10, 575, 780, 215) in the large window: tabs are 39
    // high in rows 43 apart from y 577; the left ones 152 wide from x 12, the
    // right ones 74 wide from x 636 and 714. A point just inside a tab's
    // top-left corner, clear of its text, shows whether it is on (filled) or
    // off (outline only).
    juce::Point<int> insideTab (int x, int row)      { return { x + 8, 577 + 43 * row + 6 }; }
    juce::Point<int> outlineOfTab (int x, int row)   { return { x, 577 + 43 * row + 20 }; }
    juce::Point<int> centreOfTab (int x, int width, int row)  { return { x + width / 2, 577 + 43 * row + 19 }; }

    /** Clicks; the pointer then leaves the window, so the tab shows its plain
        colour rather than the brighter one under the pointer. */
    bool clickAt (JourneyWindow& window, juce::Point<int> p)
    {
        return window.click (p.x, p.y);
    }

    constexpr int leftX = 12, leftWidth = 152, firstHalfX = 636, secondHalfX = 714, rightWidth = 74;
}

TEST (JourneyProbabilityPanel, TabsSwitchPagesAndTriggerModeGreysTheUnusedOnes)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (PluginTestHost::Format::vst3, "ZV3 journey: probability panel");
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the top bar never showed: " << window.getError();

    // Notes is on at first.
    const auto notes = insideTab (leftX, 0), velocity = insideTab (leftX, 1), cc3 = insideTab (firstHalfX, 2);
    ASSERT_TRUE (window.waitForPixel (notes.x, notes.y, green)) << "Notes is not on: " << window.getError();

    // Velocity, then CC 3: each click turns its tab on and the one before off.
    const auto velocityCentre = centreOfTab (leftX, leftWidth, 1);
    ASSERT_TRUE (clickAt (window, velocityCentre)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (velocity.x, velocity.y, green)) << "Velocity did not turn on: " << window.getError();
    EXPECT_TRUE (window.waitForPixel (notes.x, notes.y, dark)) << "Notes stayed on";

    const auto cc3Centre = centreOfTab (firstHalfX, rightWidth, 2);
    ASSERT_TRUE (clickAt (window, cc3Centre)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (cc3.x, cc3.y, green)) << "CC 3 did not turn on: " << window.getError();
    EXPECT_TRUE (window.waitForPixel (velocity.x, velocity.y, dark)) << "Velocity stayed on";

    // A second click on the selected tab leaves it on.
    ASSERT_TRUE (clickAt (window, cc3Centre)) << window.getError();
    window.settle (300);
    EXPECT_TRUE (window.waitForPixel (cc3.x, cc3.y, green)) << "CC 3 went off";

    // The host puts the loop mode on Trigger: within a poll the tabs Trigger does
    // not use go grey (CC 3 filled grey, as it stays selected), the others stay.
    auto* loopMode = PluginTestHost::findParameter (window.getInstance(), "Loop Mode");
    ASSERT_NE (loopMode, nullptr);
    loopMode->setValueNotifyingHost (2.0f / 3.0f);

    const auto pitchOutline = outlineOfTab (secondHalfX, 4), octaveOutline = outlineOfTab (leftX, 2);
    EXPECT_TRUE (window.waitForPixel (cc3.x, cc3.y, grey)) << "CC 3 is not greyed";
    EXPECT_TRUE (window.waitForPixel (pitchOutline.x, pitchOutline.y, grey)) << "Pitch is not greyed";
    EXPECT_TRUE (window.waitForPixel (octaveOutline.x, octaveOutline.y, green)) << "Octave was greyed";
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("probability-panel-trigger.png")));

    // Back to Loop: everything green again.
    loopMode->setValueNotifyingHost (0.0f);
    EXPECT_TRUE (window.waitForPixel (cc3.x, cc3.y, green)) << "CC 3 stayed grey";
    EXPECT_TRUE (window.waitForPixel (pitchOutline.x, pitchOutline.y, green)) << "Pitch stayed grey";
}
