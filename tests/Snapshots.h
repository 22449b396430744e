#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Pixel checks on component snapshots, and writing them where a person can
    look at them (the build's test-output folder). */
namespace Snapshots
{
    /** Whether two colours differ by at most `tolerance` in each channel. */
    inline bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance
            && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** How many pixels of `area` are near `colour`. */
    inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += near (image.getPixelAt (x, y), colour, tolerance) ? 1 : 0;
        return count;
    }

    /** Writes the image as `name` (a PNG) into the test-output folder. */
    inline void writePng (const juce::Image& image, const juce::String& name)
    {
        const auto file = juce::File (ZV3_TEST_OUTPUT_DIR).getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    /** Pixels of white text on a toast's colour in `area`: the letters' ink
        (the toast colours have little green, white has all of it). */
    inline int textInk (const juce::Image& image, juce::Rectangle<int> area)
    {
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getGreen() > 150 ? 1 : 0;
        return ink;
    }

    /** The ink of `text` drawn whole on one line in white on `background`, in
        `font`: what a text shown whole elsewhere in that font holds. */
    inline int textInkOnOneLine (const juce::String& text, const juce::Font& font, juce::Colour background)
    {
        const auto width = (int) std::ceil (font.getStringWidthFloat (text)) + 20;
        juce::Image line (juce::Image::RGB, width, (int) std::ceil (font.getHeight()) * 2, true);
        {
            juce::Graphics g (line);
            g.fillAll (background);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawSingleLineText (text, 10, (int) std::ceil (font.getHeight() * 1.4f));
        }
        return textInk (line, line.getBounds());
    }
}
