// The integer-percentage layout functions and the two shared drawing helpers.

#include <gtest/gtest.h>

#include "editor/LayoutHelpers.h"

using namespace LayoutHelpers;
using Rect = juce::Rectangle<int>;

namespace
{
    // Joins every rectangle's text with " | ". Comparing two such strings checks count, order and
    // values at once, and a failure shows every piece. It takes any iterable, so the juce::Array
    // from the helpers and the std::vector of expectations can be compared.
    template <typename Rects>
    juce::String describe (const Rects& rects)
    {
        juce::StringArray parts;
        for (auto& r : rects)
            parts.add (r.toString());
        return parts.joinIntoString (" | ");
    }

    // One table row: the helper's actual result, computed when the table is built, next to the
    // expected pieces. Both are turned into strings by describe before comparing.
    struct SplitCase
    {
        const char* name;
        juce::Array<Rect> actual;
        std::vector<Rect> expected;
    };
}

// The expected pieces show the truncation rule from the test's name. For 300 into 3, each piece is
// 33 % of 300, so 99 wide, starting at 0, 99 and 198; the last right edge is 297. For 101 into 2,
// both pieces come out 51 wide and the second starts at 50, so column 50 belongs to both. For 700
// into 7, the sixth piece is 99 wide, because its start truncates to 489 while its end lands on
// 588.
TEST (EditorLayoutHelpers, SplitsTruncateBothEdgesOfEveryPiece)
{
    const SplitCase cases[] =
    {
        // 33 % each: the last 3 pixels stay uncovered.
        { "300 wide into 3", splitColumns ({ 0, 0, 300, 10 }, 3), { { 0, 0, 99, 10 }, { 99, 0, 99, 10 }, { 198, 0, 99, 10 } } },
        // 0.5 x 101 truncates on both sides of the middle: one pixel of overlap.
        { "101 wide into 2", splitColumns ({ 0, 0, 101, 10 }, 2), { { 0, 0, 51, 10 }, { 50, 0, 51, 10 } } },
        // 14 % each; 0.7 x 700 = 489.99.. truncates to 489.
        { "700 wide into 7", splitColumns ({ 0, 0, 700, 10 }, 7),
          { { 0, 0, 98, 10 }, { 98, 0, 98, 10 }, { 196, 0, 98, 10 }, { 294, 0, 98, 10 },
            { 392, 0, 98, 10 }, { 489, 0, 99, 10 }, { 588, 0, 98, 10 } } },
        { "380 high by 10, 80, 10", splitByPercent ({ 0, 0, 50, 380 }, { 10, 80, 10 }, Direction::rows),
          { { 0, 0, 50, 38 }, { 0, 38, 50, 304 }, { 0, 342, 50, 38 } } },
        // The area's own position is kept; pieces follow it.
        { "offset area into 2 rows", splitRows ({ 7, 20, 30, 100 }, 2), { { 7, 20, 30, 50 }, { 7, 70, 30, 50 } } },
        { "percentages short of 100", splitByPercent ({ 10, 0, 200, 5 }, { 20, 30 }, Direction::columns),
          { { 10, 0, 40, 5 }, { 50, 0, 60, 5 } } },
        { "no rows", splitRows ({ 0, 0, 100, 100 }, 0), {} },
        { "negative columns", splitColumns ({ 0, 0, 100, 100 }, -2), {} },
        { "one column is the whole area", splitColumns ({ 3, 4, 123, 45 }, 1), { { 3, 4, 123, 45 } } },
        { "grid without rows", splitGrid ({ 0, 0, 100, 100 }, 0, 3), {} },
        { "grid without columns", splitGrid ({ 0, 0, 100, 100 }, 3, 0), {} },
        // Row by row: cell (r, c) at r * columns + c.
        { "2 x 3 grid", splitGrid ({ 0, 0, 300, 100 }, 2, 3),
          { { 0, 0, 99, 50 }, { 99, 0, 99, 50 }, { 198, 0, 99, 50 },
            { 0, 50, 99, 50 }, { 99, 50, 99, 50 }, { 198, 50, 99, 50 } } },
        { "margin 2 on a 3-wide rectangle", reduceRects (juce::Array<Rect> { Rect (10, 10, 3, 30), Rect (0, 0, 20, 20) }, 2),
          { { 12, 12, 0, 26 }, { 2, 2, 16, 16 } } },
    };

    // An empty result and an empty expectation both describe as an empty string, so the zero and
    // negative count cases pass only when nothing is returned.
    for (auto& c : cases)
        EXPECT_EQ (describe (c.actual), describe (c.expected)) << c.name;
}

// 16 % of 1000 gives 160 per column, so six columns end at 960 and leave 40 pixels uncovered on
// the right.
TEST (EditorLayoutHelpers, SixEqualColumnsGetSixteenPercentAndLeaveTheRestUncovered)
{
    const auto columns = splitColumns ({ 0, 0, 1000, 1 }, 6);
    ASSERT_EQ (columns.size(), 6);
    EXPECT_EQ (columns.getLast().getRight(), 960);
}

// A thickness of 2 inside {10, 20, 100, 50} covers columns 10 to 11 and 108 to 109, and rows 20 to
// 21 and 68 to 69. The probes sit just on either side of those strips and of the area's edge.
TEST (EditorLayoutHelpers, RectOutlineFillsFourStripsInsideTheArea)
{
    juce::Image image (juce::Image::RGB, 200, 100, true);
    {
        juce::Graphics g (image);
        drawRectOutline (g, { 10, 20, 100, 50 }, juce::Colours::white, 2);
    }

    // The image is RGB and cleared to black, so any pixel not painted compares unequal to white.
    const auto isWhite = [&] (int x, int y) { return image.getPixelAt (x, y) == juce::Colours::white; };

    struct Probe { int x, y; bool white; const char* where; };
    const Probe probes[] =
    {
        { 10, 20, true, "top-left corner" },   { 109, 21, true, "top strip, right end" },
        { 11, 69, true, "bottom strip" },      { 108, 40, true, "right strip" },
        { 11, 40, true, "left strip" },        { 12, 22, false, "just inside" },
        { 107, 67, false, "just inside, bottom right" }, { 110, 40, false, "right of the area" },
        { 9, 19, false, "outside, top-left" }, { 50, 70, false, "below the area" },
    };

    for (auto& p : probes)
        EXPECT_EQ (isWhite (p.x, p.y), p.white) << p.where;
}

// With an empty rectangle the outline follows the clip region. The clip (5, 6, 30, 20) puts its
// corners at (5, 6) and (34, 25), its centre stays black, and (4, 5) lies outside it.
TEST (EditorLayoutHelpers, AnEmptyRectangleOutlinesTheClipBounds)
{
    juce::Image image (juce::Image::RGB, 60, 40, true);
    {
        juce::Graphics g (image);
        g.reduceClipRegion (5, 6, 30, 20);
        drawRectOutline (g, {}, juce::Colours::white, 1);
    }

    EXPECT_EQ (image.getPixelAt (5, 6), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (34, 25), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (20, 15), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (4, 5), juce::Colours::black);
}

// A single short word fits on one line. Forty words must wrap into at least two lines, none of
// them wider than 400.
TEST (EditorLayoutHelpers, TooltipTextWrapsIntoBalancedLinesNoWiderThan400)
{
    const auto shortLayout = layoutTooltipText ("Save", juce::Colours::white);
    EXPECT_EQ (shortLayout.getNumLines(), 1);
    EXPECT_LT (shortLayout.getWidth(), 100.0f);

    juce::String longText;
    for (int i = 0; i < 40; ++i)
        longText << "word" << i << ' ';

    const auto layout = layoutTooltipText (longText, juce::Colours::white);
    ASSERT_GE (layout.getNumLines(), 2);
    EXPECT_LE (layout.getWidth(), 400.0f);

    // Balanced: the lines differ in width by no more than about two words.
    float narrowest = 1.0e9f, widest = 0.0f;
    // Each line's width is taken from its horizontal bounds, so trailing spaces that add no glyph
    // extent do not count.
    for (int i = 0; i < layout.getNumLines(); ++i)
    {
        const auto width = layout.getLine (i).getLineBoundsX().getLength();
        narrowest = juce::jmin (narrowest, width);
        widest = juce::jmax (widest, width);
    }
    EXPECT_LT (widest - narrowest, 120.0f);
}
