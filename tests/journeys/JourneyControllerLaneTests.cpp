// A person sets up a controller lane in the built plug-in's real window: the
// "CC 1" tab, a curve drawn with "Add Node", the "Chance" slider; the next
// generated loop carries the lane's controller, with values where the curve
// puts them. And "Send MIDI Learn" from a lane's controller button, after a
// host restore gave the lane another controller: the learn message names the
// restored controller and comes out at the first block while the host is
// stopped.

#include <gtest/gtest.h>

#include "JourneyWindow.h"
#include "Palette.h"

using namespace PluginTestHost;

namespace
{
    // A selected tab is filled with the accent, a little lighter under the pointer.
    const juce::Colour accent (0xff00dc96);

    // The 800 x 800 window: the probability panel at (10, 575, 780, 215), its
    // pages at (168, 577, 464, 211) in the window, its right tab column at
    // x = 634 in rows of 43 from y = 577: "CC 1" (636, 577, 74, 39), "CC 3"
    // two rows lower.
    const juce::Point<int> ccOneTab { 673, 596 }, ccThreeTab { 673, 682 };

    // On a lane's page (464 x 211): the curve (10, 10, 444, 138), the value row
    // at y = 153 with the chance slider 111 wide from x = 25 + the width of
    // "Chance", and the controller button (10, 177, 149, 24).
    const juce::Rectangle<int> curveArea { 178, 587, 444, 138 };
    const juce::Rectangle<int> controllerButton { 178, 754, 149, 24 };
    constexpr int valueRowY = 740;

    struct ControllerEvent
    {
        int controller, value;
    };

    /** The controller items ("CC:controller:value:tick") of a loop's text. */
    std::vector<ControllerEvent> controllersIn (const juce::String& loopText)
    {
        std::vector<ControllerEvent> events;
        for (const auto& item : juce::StringArray::fromTokens (loopText, "|", {}))
            if (item.startsWith ("CC:"))
            {
                const auto fields = juce::StringArray::fromTokens (item, ":", {});
                events.push_back ({ fields[1].getIntValue(), fields[2].getIntValue() });
            }
        return events;
    }

    int stateInt (JourneyWindow& window, const char* key)
    {
        const auto state = window.readState();
        return state != nullptr ? state->getIntAttribute (key, -1) : -1;
    }

    int nodesIn (JourneyWindow& window, const char* key)
    {
        const auto state = window.readState();
        const auto nodes = juce::JSON::parse (state != nullptr ? state->getStringAttribute (key) : juce::String());
        return nodes.isArray() ? nodes.size() : 0;
    }

    /** Rolls the transport from the start for `samples` and returns the
        controller messages that came out. */
    std::vector<juce::MidiMessage> rollControllers (juce::AudioPluginInstance& instance, TestPlayHead& playHead,
                                                     juce::int64 samples)
    {
        std::vector<juce::MidiMessage> out;
        for (juce::int64 position = 0; position < samples;)
        {
            // The last block ends where the loop does, so its start does not come round again.
            const auto blockSize = (int) juce::jmin ((juce::int64) 512, samples - position);
            playHead.setPlaying (120.0, 44100.0, position, true);
            position += blockSize;
            for (const auto m : processOneBlock (instance, blockSize))
                if (m.getMessage().isController())
                    out.push_back (m.getMessage());
        }
        return out;
    }
}

TEST (JourneyControllerLane, ChanceAndCurveBringTheLanesControllerIntoTheNextLoop)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (Format::vst3, "ZV3 journey: controller lane");
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << window.getError();

    auto& instance = window.getInstance();
    TestPlayHead playHead;
    instance.setPlayHead (&playHead);
    const auto processStopped = [&]
    {
        playHead.setPlaying (120.0, 44100.0, 0, false);
        processOneBlock (instance, 512);
    };

    // A four-beat loop from the state as it starts: no controller lane plays.
    ASSERT_NE (findParameter (instance, "Loop Length"), nullptr);
    findParameter (instance, "Loop Length")->setValue ((4.0f - 1.0f) / 127.0f);
    ASSERT_TRUE (generateAndWait (instance, processStopped)) << "no first loop";
    // Opening the window stores no controller number: lane 1 sends its own, 16.
    ASSERT_EQ (stateInt (window, "cc.1.cc"), -1);
    const int controller = 16;
    EXPECT_TRUE (controllersIn (savedLoop (instance)).empty()) << savedLoop (instance);

    // The "CC 1" tab shows lane 1's page.
    ASSERT_TRUE (window.click (ccOneTab.x, ccOneTab.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (ccOneTab.x - 30, ccOneTab.y - 12, accent, 64)) << "CC 1 not selected: " << window.getError();

    // The curve: a node on its bottom row in the middle (weight 0 up to there),
    // then one near its top a little to the right; each through the curve's
    // context menu, whose first item is "Add Node".
    const juce::Point<int> nodes[] = { { curveArea.getCentreX(), curveArea.getBottom() - 1 },
                                       { curveArea.getCentreX() + 22, curveArea.getY() + 2 } };
    for (int n = 0; n < 2; ++n)
    {
        ASSERT_TRUE (window.click (nodes[n].x, nodes[n].y, 3)) << window.getError();
        const auto menu = window.waitForMenu();
        ASSERT_FALSE (menu.isEmpty()) << "no curve menu";
        if (n == 0)
        {
            EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("lane-curve-menu.png")));
        }
        ASSERT_TRUE (window.click (menu.getCentreX(), menu.getY() + 12)) << window.getError();
        ASSERT_TRUE (window.waitUntil ([&] { return nodesIn (window, "cc.1.n") == n + 1; })) << "node " << n;
    }

    // "Chance" near the top: a click at the right end of its slider.
    ASSERT_TRUE (window.click (352, valueRowY)) << window.getError();
    ASSERT_TRUE (window.waitUntil ([&] { return window.savedParameter ("cc.1.c").getFloatValue() > 100.0f; }))
        << "chance is " << window.savedParameter ("cc.1.c");
    window.settle (200);
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("lane-curve-and-chance.png")));

    // The lane's weights: nothing below the middle, where the first node lies.
    const auto weights = juce::JSON::parse (window.readState()->getStringAttribute ("cc.1.w"));
    ASSERT_TRUE (weights.isArray());
    ASSERT_EQ (weights.size(), 127);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ ((int) weights[i], 0) << "weight " << i;
    EXPECT_GT ((int) weights[126], 120);

    // The next loop carries the lane's controller, each value where the curve allows one.
    ASSERT_TRUE (generateAndWait (instance, processStopped)) << "no second loop";
    const auto loop = controllersIn (savedLoop (instance));
    ASSERT_FALSE (loop.empty()) << savedLoop (instance);
    for (auto& e : loop)
    {
        EXPECT_EQ (e.controller, controller);
        EXPECT_GE (e.value, 60);
    }

    // Played: the same controller events come out on channel 1.
    const auto played = rollControllers (instance, playHead, 88200);   // four beats at 120 BPM
    EXPECT_EQ (played.size(), loop.size());
    for (auto& m : played)
    {
        EXPECT_EQ (m.getControllerNumber(), controller);
        EXPECT_GE (m.getControllerValue(), 60);
        EXPECT_EQ (m.getChannel(), 1);
    }

    processStopped();
    instance.setPlayHead (nullptr);
}

TEST (JourneyControllerLane, LearnAfterARestoreSendsTheRestoredControllerWhileStopped)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (Format::vst3, "ZV3 journey: controller learn");
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << window.getError();

    auto& instance = window.getInstance();
    TestPlayHead playHead;
    instance.setPlayHead (&playHead);
    const auto process = [&] (bool playing)
    {
        playHead.setPlaying (120.0, 44100.0, 0, playing);
        return processOneBlock (instance, 512);
    };

    // Lane 3's page, showing "Current CC: 0".
    ASSERT_TRUE (window.click (ccThreeTab.x, ccThreeTab.y)) << window.getError();
    ASSERT_TRUE (window.waitForPixel (ccThreeTab.x - 30, ccThreeTab.y - 12, accent, 64)) << "CC 3 not selected: " << window.getError();
    window.settle (200);
    const auto before = window.capture().getClippedImage (controllerButton);

    // The host restores a project in which lane 3 sends controller 74; the open
    // page's button follows.
    auto state = savedPluginState (instance);
    ASSERT_NE (state, nullptr);
    state->setAttribute ("cc.3.cc", 74);
    ASSERT_TRUE (restorePluginState (instance, Format::vst3, *state));
    ASSERT_TRUE (window.waitUntil ([&] { return stateInt (window, "cc.3.cc") == 74; }));
    ASSERT_TRUE (window.waitUntil ([&]
    {
        window.settle (50);
        const auto now = window.capture().getClippedImage (controllerButton);
        int differing = 0;
        for (int y = 0; y < now.getHeight(); ++y)
            for (int x = 0; x < now.getWidth(); ++x)
                differing += now.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
        return differing > 10;
    })) << "the controller button kept its old text";
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("lane-restored-cc74.png")));

    // The button's menu: four submenus of controllers, "Send MIDI Learn" last.
    process (true);
    ASSERT_TRUE (window.click (controllerButton.getCentreX(), controllerButton.getCentreY())) << window.getError();
    const auto menu = window.waitForMenu();
    ASSERT_FALSE (menu.isEmpty()) << "no controller menu";
    window.settle (200);
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("lane-learn-menu.png")));
    ASSERT_TRUE (window.click (menu.getX() + 30, menu.getBottom() - 14)) << window.getError();
    ASSERT_TRUE (window.waitUntil ([&] { return window.findWindows ("menu").isEmpty(); })) << "the menu stayed";
    window.settle (200);

    // The first block while the host is stopped: controller 74, value 10, on
    // channel 1 at its first sample, once.
    const auto first = process (false);
    int learnMessages = 0;
    for (const auto m : first)
        if (m.getMessage().isController())
        {
            ++learnMessages;
            EXPECT_EQ (m.getMessage().getControllerNumber(), 74);
            EXPECT_EQ (m.getMessage().getControllerValue(), 10);
            EXPECT_EQ (m.getMessage().getChannel(), 1);
            EXPECT_EQ (m.samplePosition, 0);
        }
    EXPECT_EQ (learnMessages, 1);

    for (const auto m : process (false))
        EXPECT_FALSE (m.getMessage().isController()) << "sent twice";

    instance.setPlayHead (nullptr);
}
