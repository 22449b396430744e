// A person makes two loops with "Generate" in the built plug-in's real window,
// then walks back and forth through them with "Prev" and "Next": the loop the
// host would save follows, and the sequence view shows it.

#include <gtest/gtest.h>

#include "JourneyWindow.h"
#include "Snapshots.h"
#include "Palette.h"

namespace
{
    const juce::Colour sequenceAccent (0xff00a1ff);

    // The sequence section lies at (10, 260, 780, 245) of the 800 x 800 window:
    // its left column is 156 wide, its history row 137 to 172 and its button
    // rows 171 to 208 and 208 to 245; the view is at (158, 51, 620, 192) in it.
    const juce::Point<int> prevButton { 49, 414 }, nextButton { 127, 414 }, generateButton { 88, 449 };
    const juce::Rectangle<int> viewInside { 172, 315, 612, 184 };
}

TEST (JourneySequenceHistory, GenerateTwiceThenPrevAndNextShowEachLoop)
{
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (PluginTestHost::Format::vst3, "ZV3 journey: sequence history");
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (window.waitForPixel (5, 15, Palette::topBar)) << "the top bar never showed: " << window.getError();

    const auto savedLoop = [&window]
    {
        const auto state = window.readState();
        return state != nullptr ? state->getStringAttribute ("midiClip") : juce::String();
    };
    const auto notesShown = [&window]
    {
        return Snapshots::countNear (window.capture(), viewInside, sequenceAccent, 90);
    };

    // The host sets what makes loops differ: four bars, three pitch classes.
    for (auto [name, value] : { std::pair<const char*, float> { "Loop Length", 16.0f / 128.0f },
                                { "E", 1.0f }, { "A", 1.0f }, { "Crotchet", 1.0f } })
    {
        auto* p = PluginTestHost::findParameter (window.getInstance(), name);
        ASSERT_NE (p, nullptr) << name;
        p->setValueNotifyingHost (value);
    }
    window.settle (200);

    // Two loops, one after the other.
    juce::StringArray loops;
    for (int i = 0; i < 2; ++i)
    {
        const auto before = savedLoop();
        ASSERT_TRUE (window.click (generateButton.x, generateButton.y)) << window.getError();
        ASSERT_TRUE (window.waitUntil ([&] { return savedLoop() != before && savedLoop().isNotEmpty(); }, 20000))
            << "no new loop after Generate " << (i + 1);
        loops.add (savedLoop());
        ASSERT_TRUE (window.waitUntil ([&] { return notesShown() > 20; })) << "no notes in the view";
    }
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("sequence-second-loop.png")));

    // Back to the first, forward to the second: no new loop is made on the way.
    ASSERT_TRUE (window.click (prevButton.x, prevButton.y)) << window.getError();
    ASSERT_TRUE (window.waitUntil ([&] { return savedLoop() == loops[0]; })) << "Prev did not bring back the first loop";
    window.settle (200);
    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("sequence-prev.png")));
    EXPECT_GT (notesShown(), 20);

    ASSERT_TRUE (window.click (nextButton.x, nextButton.y)) << window.getError();
    ASSERT_TRUE (window.waitUntil ([&] { return savedLoop() == loops[1]; })) << "Next did not bring back the second loop";

    // At the end of the history Next does nothing.
    ASSERT_TRUE (window.click (nextButton.x, nextButton.y)) << window.getError();
    window.settle (300);
    EXPECT_EQ (savedLoop(), loops[1]);
}
