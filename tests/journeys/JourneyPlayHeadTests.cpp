// A host that reports the transport's position only when it changes (jalv
// does): the built LV2's window is opened, the host reports the position once
// and then plays on without a word, and the sequence view's play-head line
// moves on with the blocks as the notes do.

#include <gtest/gtest.h>

#include "JourneyWindow.h"
#include "Palette.h"
#include "Snapshots.h"

#include <cmath>

namespace JourneyPlayHeadTest
{
    const juce::Colour lineColour (0xff00a1ff);

    // The sequence view lies at (168, 311, 620, 192) of the 800 x 800 window
    // (the section at (10, 260), the view at (158, 51) in it), its outline 2
    // pixels wide inside.
    constexpr int viewX = 168, viewWidth = 620;
    const juce::Rectangle<int> viewInside { 172, 315, 612, 184 };

    /** The window's column in which the play-head line stands: the one column
        inside the view that is the line's colour nearly all the way down (notes
        are short rectangles, never a column). -1 when there is none. */
    int lineColumn (const juce::Image& image)
    {
        if (! image.isValid())
            return -1;

        for (int x = viewInside.getX(); x < viewInside.getRight(); ++x)
        {
            const auto column = viewInside.withX (x).withWidth (1);
            if (Snapshots::countNear (image, column, lineColour, 8) > column.getHeight() * 9 / 10)
                return x;
        }
        return -1;
    }

    /** Waits, at most ten seconds, until `done` holds, moving the pointer a
        pixel to and fro beside the playback title meanwhile: the plug-in's copy
        of the framework reads its X connection only when the host's event loop
        finds it readable, and an embedded LV2 window's first paint can
        otherwise wait there unseen for good. */
    template <typename Condition>
    bool waitNudging (JourneyWindow& window, Condition&& done)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        for (int i = 0; juce::Time::getMillisecondCounter() < deadline; ++i)
        {
            if (done())
                return true;
            window.moveTo (600, 40 + i % 2);
        }
        return done();
    }

    bool showsPixel (const juce::Image& image, juce::Point<int> at, juce::Colour colour)
    {
        return image.isValid() && image.getBounds().contains (at)
            && Snapshots::near (image.getPixelAt (at.x, at.y), colour, 2);
    }

    /** Where the line belongs at `ppq` quarter notes, in a loop of four beats of 4/4. */
    int columnAt (double ppq)
    {
        return viewX + (int) (viewWidth * std::fmod (ppq, 4.0) / 4.0);
    }
}

TEST (JourneyPlayHead, TheLineMovesOnWhenTheHostReportsThePositionOnlyOnce)
{
    using namespace JourneyPlayHeadTest;
    if (const auto why = JourneyWindow::whyJourneysCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JourneyWindow window (PluginTestHost::Format::lv2, "ZV3 journey: play head");
    ASSERT_TRUE (window.getError().isEmpty()) << window.getError();
    ASSERT_TRUE (waitNudging (window, [&] { return showsPixel (window.capture(), { 5, 15 }, Palette::topBar); }))
        << "the top bar never showed";

    auto& instance = window.getInstance();
    auto* loopLength = PluginTestHost::findParameter (instance, "Loop Length");
    ASSERT_NE (loopLength, nullptr);
    loopLength->setValueNotifyingHost (3.0f / 127.0f);   // four beats

    PluginTestHost::ReportingPlayHead playHead;
    instance.setPlayHead (&playHead);

    // The window's blocks: 512 samples at 44.1 kHz, 120 BPM.
    constexpr double quartersPerBlock = 512.0 / 44100.0 * 2.0;
    const auto processBlocks = [&instance] (int count)
    {
        for (int b = 0; b < count; ++b)
            PluginTestHost::processOneBlock (instance, 512);
    };

    // Playing from a quarter of a beat on: said once, in the first block.
    playHead.reportPlaying (120.0, 44100.0, 0.25);
    processBlocks (1);
    playHead.fallSilent();

    const auto lineNear = [&window] (int expected)
    {
        return std::abs (lineColumn (window.capture()) - expected) <= 1;
    };

    const auto first = columnAt (0.25);
    ASSERT_TRUE (waitNudging (window, [&] { return lineNear (first); }))
        << "the line is at " << lineColumn (window.capture()) << ", not " << first;

    // The host says nothing more while it plays on: the line follows the blocks.
    int blocks = 1;
    for (const int more : { 40, 60 })
    {
        processBlocks (more);
        blocks += more;

        // The last block began where the blocks before it ended.
        const auto expected = columnAt (0.25 + (blocks - 1) * quartersPerBlock);
        ASSERT_NE (expected, first);
        EXPECT_TRUE (waitNudging (window, [&] { return lineNear (expected); }))
            << "after " << blocks << " blocks the line is at " << lineColumn (window.capture()) << ", not " << expected;
    }

    EXPECT_TRUE (window.saveCapture (JourneyWindow::outputFile ("play-head-after-one-report.png")));
    instance.setPlayHead (nullptr);
}
