/*
 * Cuts rectangles into pieces along one axis by integer percentages, and builds equal rows,
 * columns and grids on top of that cut. It also shrinks rectangles by a margin and paints three
 * small things: an outline made of four filled strips, a tooltip text layout and an alternating
 * list-row background. splitByPercent does all the cutting: splitEqually feeds it n copies of 100
 * / n, and splitGrid cuts each of its rows into columns. The only state is the list-row palette,
 * built once on first use.
 */
#include "LayoutHelpers.h"
#include "ZV3DigitalLookAndFeel.h"

namespace LayoutHelpers
{
    namespace
    {
        // Truncation toward zero of (percent / 100) * size in double precision.
        int percentOf (int percent, int size)
        {
            return (int) ((double) percent / 100.0 * (double) size);
        }
    }

    juce::Array<juce::Rectangle<int>> splitByPercent (juce::Rectangle<int> area,
                                                      const juce::Array<int>& percentages,
                                                      Direction direction)
    {
        juce::Array<juce::Rectangle<int>> result;
        result.ensureStorageAllocated (percentages.size());

        const bool rows = direction == Direction::rows;
        const int size = rows ? area.getHeight() : area.getWidth();
        const int pos = rows ? area.getY() : area.getX();

        int sumBefore = 0;

        for (auto percent : percentages)
        {
            // Each piece's start and its distance from the far end are truncated separately. For
            // size 10 and {33, 33, 33} the pieces are [0,4), [3,7) and [6,10), so neighbours
            // overlap by one pixel.
            const int start = percentOf (sumBefore, size);
            // Once the running total passes 100 this trim turns negative, and the piece reaches
            // beyond the area's end.
            const int endTrim = percentOf (100 - sumBefore - percent, size);
            const int extent = juce::jmax (0, size - start) - endTrim;

            if (rows)
                result.add ({ area.getX(), pos + start, area.getWidth(), extent });
            else
                result.add ({ pos + start, area.getY(), extent, area.getHeight() });

            // The running total, not the piece's own end, fixes where the next piece starts.
            sumBefore += percent;
        }

        return result;
    }

    namespace
    {
        juce::Array<juce::Rectangle<int>> splitEqually (juce::Rectangle<int> area, int n, Direction direction)
        {
            if (n <= 0)
                return {};

            juce::Array<int> percentages;
            // Integer division leaves the end uncovered. n = 3 gives 33 each (99 per cent), and n
            // = 7 gives 14 each (98 per cent). Any n above 100 gives 0 each, so every piece is
            // empty at the start of the area.
            percentages.insertMultiple (0, 100 / n, n);
            return splitByPercent (area, percentages, direction);
        }
    }

    juce::Array<juce::Rectangle<int>> splitRows (juce::Rectangle<int> area, int n)
    {
        return splitEqually (area, n, Direction::rows);
    }

    juce::Array<juce::Rectangle<int>> splitColumns (juce::Rectangle<int> area, int n)
    {
        return splitEqually (area, n, Direction::columns);
    }

    juce::Array<juce::Rectangle<int>> splitGrid (juce::Rectangle<int> area, int rows, int columns)
    {
        juce::Array<juce::Rectangle<int>> result;

        if (rows <= 0 || columns <= 0)
            return result;

        result.ensureStorageAllocated (rows * columns);

        // Rows are cut first and each row is then cut into columns, which gives the row-major
        // order r * columns + c.
        for (auto& row : splitRows (area, rows))
            result.addArray (splitColumns (row, columns));

        return result;
    }

    juce::Array<juce::Rectangle<int>> reduceRects (const juce::Array<juce::Rectangle<int>>& rects, int margin)
    {
        juce::Array<juce::Rectangle<int>> result;
        result.ensureStorageAllocated (rects.size());

        // Position still moves by the margin when the size clamps. A rectangle 10 wide with margin
        // 8 becomes 0 wide at x + 8. A negative margin grows every rectangle.
        for (auto& r : rects)
            result.add ({ r.getX() + margin, r.getY() + margin,
                          juce::jmax (0, r.getWidth() - 2 * margin),
                          juce::jmax (0, r.getHeight() - 2 * margin) });

        return result;
    }

    void drawRectOutline (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour colour, int thickness)
    {
        // An empty area means "outline the whole clip region", e.g. an entire component being
        // painted.
        if (area.getWidth() < 1 || area.getHeight() < 1)
            area = g.getClipBounds();

        const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
        const int t = thickness;

        g.setColour (colour);
        // All four strips lie inside the area, and each corner is filled twice. A thickness above
        // half the width or height makes the strips overlap.
        g.fillRect (x, y, w, t);
        g.fillRect (x, y, t, h);
        g.fillRect (x, y + h - t, w, t);
        g.fillRect (x + w - t, y, t, h);
    }

    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour, const juce::Font& font)
    {
        constexpr float fontHeight = 15.0f;
        constexpr float maxWidth = 400.0f;

        juce::AttributedString attributed;
        attributed.setJustification (juce::Justification::centred);
        attributed.setWordWrap (juce::AttributedString::byWord);
        // Only the font's typeface and style survive, because its height is replaced by the fixed
        // 15.
        attributed.append (text, font.withHeight (fontHeight), colour);

        juce::TextLayout layout;
        // Balanced wrapping evens out the line lengths instead of filling each line up to 400
        // pixels.
        layout.createLayoutWithBalancedLineLengths (attributed, maxWidth);
        return layout;
    }

    void fillListRow (juce::Graphics& g, int row, int width, int height, bool selected)
    {
        struct Palette { juce::Colour selected, even, odd; };

        // Read once from an instance made for the purpose: building one clears the
        // typeface cache, which a paint call should not do every time.
        static const Palette palette = []
        {
            const ZV3DigitalLookAndFeel lookAndFeel;
            return Palette { lookAndFeel.midColour.withMultipliedBrightness (2.0f),
                             lookAndFeel.panelColour, lookAndFeel.midColour };
        }();

        // Row parity picks the colour: row 0 is the panel colour and row 1 the mid colour. A
        // negative odd row gives a remainder of -1 and so also takes the odd colour.
        g.setColour (selected ? palette.selected : (row % 2 == 0 ? palette.even : palette.odd));
        g.fillRect (0, 0, width, height);
    }
}
