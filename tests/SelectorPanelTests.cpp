// The probability panel: its layout, the page areas, tab switching, the
// Trigger-mode rule and the learn relay into the processor's queue.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "editors/SelectorSelector.h"
#include "Snapshots.h"
#include "CurveTestHelpers.h"
#include "TestEnvironment.h"

namespace
{
    using Rect = juce::Rectangle<int>;

    // Indexed like the panel's tabs: the five of the left column, CC 1 to 8, then Mod and Pitch.
    // Used for the expected button texts and to name the tab in failure messages.
    const char* const tabTexts[] = { "Notes", "Velocity", "Octave", "Poly", "Length", "CC 1", "CC 2", "CC 3",
                                     "CC 4", "CC 5", "CC 6", "CC 7", "CC 8", "Mod", "Pitch" };

    class SelectorPanelTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fatal failure here skips the test body.
            ASSERT_TRUE (installInitPreset());
            processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
            // The panel keeps references into the processor, so TearDown resets the panel first.
            panel = std::make_unique<SelectorSelector> (processor->getValueTreeState(), *processor);
        }

        void TearDown() override
        {
            panel.reset();
            processor.reset();
        }

        void setLoopMode (int mode)
        {
            auto* parameter = processor->getValueTreeState().getParameter ("loopMode");
            // The parameter takes a normalised value. So the mode index is first mapped through
            // the parameter's own range.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) mode));
        }

        // Draining also empties the queue, so a call with its result unused discards what was
        // queued before.
        juce::Array<int> drainLearnQueue()
        {
            juce::Array<int> numbers;
            processor->getLearnControllerQueue().drain ([&numbers] (juce::uint8 n) { numbers.add (n); });
            return numbers;
        }

        // Returns the index of the visible page, or -1 when none is visible. When two are visible
        // it records a failure and returns the last one.
        int visiblePage()
        {
            int shown = -1;
            for (int i = 0; i < SelectorSelector::numTabs; ++i)
            {
                if (panel->getPage (i).isVisible())
                {
                    EXPECT_EQ (shown, -1) << "two pages showing";
                    shown = i;
                }
            }
            return shown;
        }

        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<SelectorSelector> panel;
    };

    // Adds nothing. It lets the page-area test make a page on its own, without a panel.
    struct Page  : ZVSelector {};
}

//==============================================================================
TEST_F (SelectorPanelTest, LayoutOfAPanelOf800By400)
{
    panel->setSize (800, 400);

    // The outer columns take a fifth of 800 each (160), and the centre takes the remaining 480.
    EXPECT_EQ (panel->getLeftColumn(), Rect (0, 0, 160, 400));
    EXPECT_EQ (panel->getCentreArea(), Rect (160, 0, 480, 400));
    EXPECT_EQ (panel->getRightColumn(), Rect (640, 0, 160, 400));

    // Every page fills the centre, 2 pixels in: 160 + 2 = 162, 480 - 4 = 476 and 400 - 4 = 396.
    for (int i = 0; i < SelectorSelector::numTabs; ++i)
        EXPECT_EQ (panel->getPage (i).getBounds(), Rect (162, 2, 476, 396)) << tabTexts[i];

    // Left column: Notes, Velocity, Octave, Poly, Length.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ (panel->getTab (row).getBounds(), Rect (2, 2 + 80 * row, 156, 76)) << tabTexts[row];

    // Right grid: CC 1-4 and Mod in the first half, CC 5-8 and Pitch in the second.
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ (panel->getTab (5 + n).getBounds(), Rect (n < 4 ? 642 : 722, 2 + 80 * (n % 4), 76, 76)) << tabTexts[5 + n];
    // Mod and Pitch take the fifth row, at y = 2 + 80 x 4 = 322, in the first and second half of
    // the right column.
    EXPECT_EQ (panel->getTab (13).getBounds(), Rect (642, 322, 76, 76));
    EXPECT_EQ (panel->getTab (14).getBounds(), Rect (722, 322, 76, 76));
}

TEST_F (SelectorPanelTest, OddAndSmallSizesNeverGiveNegativeSizes)
{
    struct Case { int w, h; Rect left, centre, right, page, firstTab, lastTab; };
    // The 100 x 20 case: the columns are fifths (20, 60, 20). Tab rows are 20 / 5 = 4 high, so
    // tabs are 4 - 4 = 0 high. Pitch sits at x = 80 + 10 + 2 = 92, y = 4 x 4 + 2 = 18, width 10 -
    // 4 = 6.
    const Case cases[] = {
        // 801: c = 640, d = 160, so the centre is 481 wide and reaches into the right column.
        { 801, 400, { 0, 0, 161, 400 }, { 160, 0, 481, 400 }, { 640, 0, 161, 400 }, { 162, 2, 477, 396 },
          { 2, 2, 157, 76 }, { 722, 322, 76, 76 } },
        // 3: c = 2, d = 0, half of the right column = 0.
        { 3, 3, { 0, 0, 1, 3 }, { 0, 0, 3, 3 }, { 2, 0, 1, 3 }, { 2, 2, 0, 0 }, { 2, 2, 0, 0 }, { 4, 2, 0, 0 } },
        { 0, 0, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 2, 2, 0, 0 }, { 2, 2, 0, 0 }, { 2, 2, 0, 0 } },
        { 100, 20, { 0, 0, 20, 20 }, { 20, 0, 60, 20 }, { 80, 0, 20, 20 }, { 22, 2, 56, 16 },
          { 2, 2, 16, 0 }, { 92, 18, 6, 0 } },
    };

    for (const auto& c : cases)
    {
        panel->setSize (c.w, c.h);
        // setSize lays the panel out only when the size changes, so the layout is run explicitly
        // for every case.
        panel->resized();
        const auto what = juce::String (c.w) + " x " + juce::String (c.h);
        EXPECT_EQ (panel->getLeftColumn(), c.left) << what;
        EXPECT_EQ (panel->getCentreArea(), c.centre) << what;
        EXPECT_EQ (panel->getRightColumn(), c.right) << what;
        EXPECT_EQ (panel->getPage (0).getBounds(), c.page) << what;
        EXPECT_EQ (panel->getTab (0).getBounds(), c.firstTab) << what;
        EXPECT_EQ (panel->getTab (14).getBounds(), c.lastTab) << what;
    }
}

TEST (PageAreas, MarginsUpperAreaAndBottomStrip)
{
    struct Case { int w, h; Rect inner, upper, strip; };
    // The 15 x 5 case: its margins of 10 leave no room, so every area shrinks to zero size at the
    // inner area's corner rather than going negative.
    const Case cases[] = {
        // h = 100: the upper area takes off trunc(100 x 0.14999998) = 14, the strip starts at 85.
        { 200, 120, { 10, 10, 180, 100 }, { 10, 10, 180, 86 }, { 10, 95, 180, 15 } },
        // h = 376 (a page of the 800 x 400 panel): 376 - 56 = 320; strip from trunc(319.6) = 319.
        { 476, 396, { 10, 10, 456, 376 }, { 10, 10, 456, 320 }, { 10, 329, 456, 57 } },
        { 15, 5, { 10, 10, 0, 0 }, { 10, 10, 0, 0 }, { 10, 10, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // A fresh page for each case, so no layout carries over.
        Page page;
        page.setSize (c.w, c.h);
        EXPECT_EQ (page.getInnerArea(), c.inner) << c.w << " x " << c.h;
        EXPECT_EQ (page.getUpperArea(), c.upper) << c.w << " x " << c.h;
        EXPECT_EQ (page.getBottomStrip(), c.strip) << c.w << " x " << c.h;
    }
}

TEST_F (SelectorPanelTest, TabsTextsTooltipsAndTheFirstPage)
{
    const char* const ownTooltips[] = {
        "Set the probability for different note pitches. You can select from different chords and scales.",
        "Set the probability for changes in velocity.",
        "Set the probability for different octaves.",
        "Set the probability for polyphony.",
        "Set the probability for different length notes.",
    };

    for (int i = 0; i < SelectorSelector::numTabs; ++i)
    {
        auto& tab = panel->getTab (i);
        EXPECT_EQ (tab.getButtonText(), tabTexts[i]);
        EXPECT_TRUE (tab.getClickingTogglesState()) << tabTexts[i];
        EXPECT_TRUE (tab.isVisible()) << tabTexts[i];
        EXPECT_EQ (tab.getToggleState(), i == 0) << tabTexts[i];

        // The five left tabs, Mod and Pitch have texts of their own; each CC tab's text ends with
        // its label.
        const juce::String tooltip = i < 5 ? ownTooltips[i]
                                   : i == 13 ? "Set the probability for modulation wheel changes."
                                   : i == 14 ? "Set the probability for pitch bend changes."
                                   : juce::String ("Set the probability for ") + tabTexts[i];
        EXPECT_EQ (tab.getTooltip(), tooltip);
    }

    EXPECT_EQ (visiblePage(), 0);
    // The index-based page accessor and the named ones return the same objects.
    EXPECT_EQ (&panel->getPage (0), &panel->getNoteSelector());
    EXPECT_EQ (&panel->getPage (3), &panel->getPolySelector());
    EXPECT_EQ (&panel->getPage (13), &panel->getModSelector());

    // Mod is controller 1 without a controller button; Pitch shows none of the three.
    EXPECT_EQ (panel->getModSelector().getControllerNumber(), 1);
    EXPECT_FALSE (panel->getModSelector().getControllerButton().isVisible());
    EXPECT_FALSE (panel->getPitchSelector().getControllerButton().isVisible());
    EXPECT_FALSE (panel->getPitchSelector().getDefaultValueSlider().isVisible());
    EXPECT_FALSE (panel->getPitchSelector().getGlideDefaultToggle().isVisible());
    // Mod's controller number is fixed at 1, and the state has no property for it.
    EXPECT_FALSE (processor->getValueTreeState().state.hasProperty ("mod.cc"));
}

TEST_F (SelectorPanelTest, ClickingATabShowsItsPageAndOnlyItsPage)
{
    // A click on the tab already selected must keep it selected and its page showing, though
    // clicking toggles a tab's state.
    const int order[] = { 3, 14, 5, 5, 0, 12, 1, 1, 13, 4, 2 };   // with repeated clicks on the selected tab

    for (auto i : order)
    {
        panel->getTab (i).triggerClick();
        // Messages posted by the click run before the page and toggle states are checked.
        runPostedMessages();

        EXPECT_EQ (visiblePage(), i) << tabTexts[i];
        for (int t = 0; t < SelectorSelector::numTabs; ++t)
            EXPECT_EQ (panel->getTab (t).getToggleState(), t == i) << tabTexts[i] << " then " << tabTexts[t];
    }
}

TEST_F (SelectorPanelTest, TriggerModeDisablesTheTabsItDoesNotUse)
{
    panel->getTab (4).triggerClick();   // the Length page is showing
    runPostedMessages();

    struct Case { int mode; bool expectEnabled; };
    // Trigger is mode 2. The sequence switches it on, off, on again, then tries two other modes,
    // so disabling and re-enabling are each checked after the other.
    const Case cases[] = { { 2, false }, { 0, true }, { 2, false }, { 1, true }, { 3, true } };

    for (auto c : cases)
    {
        setLoopMode (c.mode);
        // Called directly rather than waiting for the timer, so the mode change is picked up at
        // once.
        panel->timerCallback();

        for (int i = 0; i < SelectorSelector::numTabs; ++i)
        {
            const bool disabledInTrigger = i >= 3;
            EXPECT_EQ (panel->isDisabledInTrigger (i), disabledInTrigger) << tabTexts[i];
            EXPECT_EQ (panel->getTab (i).isEnabled(), disabledInTrigger ? c.expectEnabled : true)
                << tabTexts[i] << " in mode " << c.mode;
        }

        // The Length tab is disabled in Trigger mode, yet its page stays shown and selected and
        // its selector stays enabled.
        EXPECT_EQ (visiblePage(), 4) << "mode " << c.mode;
        EXPECT_TRUE (panel->getTab (4).getToggleState());
        EXPECT_TRUE (panel->getLengthSelector().isEnabled());
    }
}

TEST_F (SelectorPanelTest, LearnMessagesQueueTheLanesControllerNumber)
{
    // Lanes 1 to 8 get numbers 21 to 28, so a queued number tells which lane a message named. The
    // drain then drops anything queued while they were set.
    for (int n = 1; n <= 8; ++n)
        panel->getControllerLane (n).setControllerNumber (20 + n);
    drainLearnQueue();

    struct Case { const char* message; juce::Array<int> queued; };
    // Only the exact, case-sensitive "SendCC cc." prefix with a lane from 1 to 8 queues that
    // lane's number. Trailing text after the digit is ignored ("cc.1x" gives lane 1, so 21); lane
    // 0, lane 9, a missing lane or "mod" queue nothing.
    const Case cases[] = {
        { "SendCC cc.3", { 23 } },
        { "SendCC cc.8", { 28 } },
        { "SendCC cc.1x", { 21 } },
        { "sendcc cc.3", {} },
        { "Other cc.3", {} },
        { "SendCC cc.9", {} },
        { "SendCC cc.0", {} },
        { "SendCC", {} },
        { "SendCC mod", {} },
    };

    for (const auto& c : cases)
    {
        panel->actionListenerCallback (c.message);
        EXPECT_EQ (drainLearnQueue(), c.queued) << c.message;
    }

    // A lane's number is cut to its low 8 bits; the message comes from the lane,
    // asynchronously.
    panel->getControllerLane (3).setControllerNumber (300);
    panel->getControllerLane (3).sendActionMessage ("SendCC cc.3");
    runPostedMessages();
    // 300 is 0x12C; its low 8 bits give 0x2C = 44.
    EXPECT_EQ (drainLearnQueue(), juce::Array<int> ({ 300 & 0xff }));
}

TEST_F (SelectorPanelTest, PagesPaintTheirBackgroundAndTheSectionsOutline)
{
    ZV3DigitalLookAndFeel lookAndFeel;
    lookAndFeel.foregroundColour = juce::Colour (0xff00dc96);
    panel->setLookAndFeel (&lookAndFeel);
    panel->setSize (800, 400);

    auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f);
    // The picture is written out for inspection; the checks below read pixels from the same image.
    Snapshots::writePng (image, "selector-panel/notes-page.png");

    const juce::Colour green (0xff00dc96), background (0xff1d1d1d);
    // The page starts at x = 162. The outline is 2 pixels wide, so columns 162 and 163 and rows 2
    // and 3 are green, and the right edge is at 162 + 476 - 1 = 637.
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (162, 200), green, 2)) << "the page's left outline";
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (163, 200), green, 2));
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (637, 200), green, 2)) << "the page's right outline";
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (400, 3), green, 2)) << "the page's top outline";
    // The page's 10-pixel margin inside the outline shows its background.
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (164, 200), background, 2));
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (400, 7), background, 2));

    // The look-and-feel is a local that dies at the end of the test, while the panel belongs to
    // the fixture, so it is detached here first.
    panel->setLookAndFeel (nullptr);
}
