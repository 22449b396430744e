/*
 * Draws a level meter from levels that its timer copies out of a LevelMeterSource. proportionFor
 * maps a linear level onto a 60 dB span. fillBar draws a bar of that fraction, from the left when
 * wider than high and from the bottom otherwise. resized rebuilds the stripe overlay at the new
 * size, and paint lays it over the bars last.
 */
#include "LevelMeter.h"

#include <cmath>

LevelMeter::LevelMeter()
{
    setOpaque (true);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

double LevelMeter::proportionFor (double level) noexcept
{
    // Written as a negated comparison so that NaN, zero and negative levels all return 0.
    if (! (level > 0.0))
        return 0.0;

    const auto decibels = juce::jmax (-100.0, 20.0 * std::log10 (level));

    // A level that is not finite would make a bar of undefined length.
    if (! std::isfinite (decibels))
        return 0.0;

    // Examples: a level of 0.5 is about -6 dB, giving 0.9; 0.001 is -60 dB, giving 0; 2.0 is about
    // +6 dB, giving 1.1.
    return (juce::jmax (decibels, -60.0) + 60.0) / 60.0;
}

void LevelMeter::fillBar (juce::Graphics& g, double level, juce::Colour colour) const
{
    const auto f = proportionFor (level);
    // While the hold level is above full scale, every bar switches to the over colour.
    g.setColour (holdLevel > 1.0 ? overColour : colour);

    if (isHorizontal())
    {
        g.fillRect (0, 0, (int) (getWidth() * f), getHeight());
    }
    else
    {
        // In vertical mode the bar is anchored at the bottom, so top is height minus the bar's
        // length.
        const auto top = getHeight() - (int) (getHeight() * f);
        g.fillRect (0, top, getWidth(), getHeight() - top);
    }
}

void LevelMeter::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    if (showFirstBar)
        fillBar (g, peakLevel, firstBarColour);

    if (showSecondBar)
        fillBar (g, averageLevel, secondBarColour);

    // The peak line is drawn only in horizontal mode; an over hold pins it to the right edge.
    if (showPeakLine && holdLevel > 0.01 && isHorizontal())
    {
        const auto over = holdLevel > 1.0;
        const auto f = over ? 1.0 : proportionFor (holdLevel);

        g.setColour (over ? overColour : juce::Colours::white);
        g.drawVerticalLine ((int) (getWidth() * f), 0.0f, (float) getHeight());
    }

    if (showGridOverlay && gridOverlay.isValid())
        g.drawImageAt (gridOverlay, 0, 0);
}

void LevelMeter::resized()
{
    const auto width = getWidth(), height = getHeight();

    if (width <= 0 || height <= 0)
    {
        gridOverlay = {};
        return;
    }

    gridOverlay = juce::Image (juce::Image::ARGB, width, height, true);

    const juce::Colour stripe (0x61000000), edge (0xae000000);

    // Every even column is striped. The bound 2 * (width / 2) skips the last column of an odd
    // width: width 5 stripes columns 0 and 2 only.
    for (int x = 0; x < 2 * (width / 2); x += 2)
        for (int y = 0; y < height; ++y)
            gridOverlay.setPixelAt (x, y, stripe);

    // The top row and left column are drawn last, so the darker edge overwrites any stripe there.
    for (int x = 0; x < width; ++x)
        gridOverlay.setPixelAt (x, 0, edge);

    for (int y = 0; y < height; ++y)
        gridOverlay.setPixelAt (0, y, edge);
}

void LevelMeter::timerCallback()
{
    // Without a source the last levels stay as they were, but the meter still repaints on each
    // tick.
    if (source != nullptr)
    {
        peakLevel = source->getPeakLevel();
        holdLevel = source->getHoldLevel();
        averageLevel = source->getAverageLevel();
    }

    repaint();
}
