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
}
