#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/audio/LevelMeterSource.h"

/** Shows the hosted instrument's output level as up to two bars, a peak line and a
    grid overlay. Wider than high it fills from the left, otherwise from the bottom.

    The owner sets `source`, the switches and the colours and starts the timer; each
    tick copies the source's levels and repaints. Message thread only.
*/
class LevelMeter  : public juce::Component,
                    public juce::Timer
{
public:
    LevelMeter();
    ~LevelMeter() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** How much of the meter a level fills: 0 at -60 dB and below (and for
        anything that is not a positive level), 1 at full scale, a little more
        above it.
    */
    static double proportionFor (double level) noexcept;

    double peakLevel = 0.0, holdLevel = 0.0, averageLevel = 0.0;
    const LevelMeterSource* source = nullptr;
    juce::Image gridOverlay;

    juce::Colour overColour       { 0xffe22b43 };
    juce::Colour firstBarColour   { 0xff487d00 };
    juce::Colour secondBarColour  { 0xffa4f71d };
    juce::Colour backgroundColour { juce::Colours::black };

    bool showFirstBar = true, showSecondBar = true, showPeakLine = true, showGridOverlay = true;

private:
    bool isHorizontal() const noexcept  { return getWidth() > getHeight(); }
    void fillBar (juce::Graphics& g, double level, juce::Colour colour) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
