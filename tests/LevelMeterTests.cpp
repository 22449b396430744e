// The level followers of the hosted instrument's output and the meter that shows them.

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <juce_audio_processors/juce_audio_processors.h>

#include "core/audio/LevelFollower.h"
#include "core/audio/LevelMeterSource.h"
#include "editor/LevelMeter.h"
#include "AllocationCounter.h"
#include "TestEnvironment.h"

namespace
{
    constexpr double rate = 48000.0;

    int samplesIn (double milliseconds)  { return (int) std::lround (milliseconds * rate / 1000.0); }

    double feed (LevelFollower& follower, double sample, int count)
    {
        double level = follower.level;
        for (int i = 0; i < count; ++i)
            level = follower.process (sample);
        return level;
    }

    juce::Image paintMeter (LevelMeter& meter)
    {
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, true);
        return image;
    }

    void expectColour (const juce::Image& image, int x, int y, juce::Colour expected)
    {
        EXPECT_EQ (image.getPixelAt (x, y).getARGB(), expected.getARGB()) << "pixel " << x << ", " << y;
    }
}

TEST (LevelFollower, PeakFallsToOnePercentIn200msAndHoldKeepsThePeakFor350ms)
{
    LevelFollower peak, hold;
    peak.prepare (LevelFollower::peakMode, (float) rate, 0.0f, 0.0f);
    hold.prepare (LevelFollower::peakMode, (float) rate, 0.0f, 350.0f);

    // Attack 0: a full-scale sample is the level at once.
    EXPECT_DOUBLE_EQ (peak.process (1.0), 1.0);
    EXPECT_DOUBLE_EQ (hold.process (1.0), 1.0);

    const auto release = samplesIn (200.0);
    EXPECT_GT (feed (peak, 0.0, release - 1), 0.01);
    EXPECT_NEAR (peak.process (0.0), 0.01, 1e-9);

    EXPECT_DOUBLE_EQ (feed (hold, 0.0, samplesIn (350.0)), 1.0);
    EXPECT_LT (hold.process (0.0), 1.0);
    EXPECT_NEAR (feed (hold, 0.0, release - 1), 0.01, 1e-9);

    // A new louder sample resets the hold.
    hold.process (0.5);
    EXPECT_DOUBLE_EQ (feed (hold, 0.0, samplesIn (350.0)), 0.5);
}

TEST (LevelFollower, AverageRisesSlowlyAndStaysExactOverTime)
{
    LevelMeterSource source;
    source.prepare (rate);
    EXPECT_FLOAT_EQ (source.averageFollower.attackMs, 480.0f);   // a hundredth of the rate, in ms
    EXPECT_EQ (source.averageFollower.windowSize, 240);          // 5 ms

    juce::AudioBuffer<float> block (1, samplesIn (10.0));
    block.clear();
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, (i % 2 == 0) ? 0.5f : -0.5f);

    source.process (block);
    EXPECT_DOUBLE_EQ (source.getPeakLevel(), 0.5);
    EXPECT_LT (source.getAverageLevel(), 0.05);

    // 480 ms in, the average is within 2 % of the input; after seconds of the same
    // signal (and several exact re-sums of the window) it has not drifted above it.
    for (int i = 1; i < 48; ++i)
        source.process (block);
    EXPECT_GT (source.getAverageLevel(), 0.49);

    for (int i = 0; i < 500; ++i)
        source.process (block);
    EXPECT_NEAR (source.getAverageLevel(), 0.5, 1e-6);
    EXPECT_LE (source.getAverageLevel(), 0.5 + 1e-12);
}

TEST (LevelFollower, OutOfRangeAndBrokenSamplesCountAsTheMaximum)
{
    struct Case { double input; double expected; };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    for (auto c : { Case { 5.0, 1.001 }, Case { -3.0, 1.001 }, Case { 1.0005, 1.0005 }, Case { -0.25, 0.25 },
                    Case { nan, 1.001 }, Case { inf, 1.001 }, Case { -inf, 1.001 } })
    {
        for (auto mode : { LevelFollower::peakMode, LevelFollower::averageMode })
        {
            LevelFollower follower;
            follower.prepare (mode, 100.0f, 0.0f, 0.0f);   // a one-sample window
            EXPECT_DOUBLE_EQ (follower.process (c.input), c.expected) << c.input << " mode " << mode;

            // The level falls again afterwards: nothing is stuck at NaN.
            const auto after = follower.process (0.0);
            EXPECT_TRUE (std::isfinite (after));
            EXPECT_LT (after, c.expected);
        }
    }
}

TEST (LevelFollower, PreparationAtOddRatesAndAnUnpreparedFollowerAreSafe)
{
    struct Case { float sampleRate; int windowSize; int resumSamples; int holdSamples; };

    for (auto c : { Case { 44100.0f, 220, 44100, 15435 }, Case { 96000.0f, 480, 96000, 33600 },
                    Case { 100.0f, 1, 100, 35 }, Case { 0.0f, 220, 44100, 15435 }, Case { -5.0f, 220, 44100, 15435 } })
    {
        LevelFollower follower;
        follower.prepare (LevelFollower::averageMode, c.sampleRate, 10.0f, 350.0f);
        EXPECT_EQ (follower.windowSize, c.windowSize) << c.sampleRate;
        EXPECT_EQ (follower.window.size(), c.windowSize) << c.sampleRate;
        EXPECT_EQ (follower.resumSamples, c.resumSamples) << c.sampleRate;
        EXPECT_EQ (follower.holdSamples, c.holdSamples) << c.sampleRate;
        EXPECT_FLOAT_EQ (follower.releaseMs, 200.0f);

        for (int i = 0; i < 3 * c.resumSamples; ++i)
            ASSERT_TRUE (std::isfinite (follower.process (0.5)));
    }

    LevelFollower unprepared;
    unprepared.mode = LevelFollower::averageMode;
    EXPECT_DOUBLE_EQ (unprepared.process (0.5), 0.5);
}

TEST (LevelMeterSource, FeedsTheFirstChannelWithoutAllocatingAndKeepsLevelsOverAPreparation)
{
    LevelMeterSource source;
    source.prepare (rate);

    juce::AudioBuffer<float> stereo (2, 512);
    stereo.clear();
    stereo.setSample (0, 100, 0.8f);
    stereo.setSample (1, 200, 1.0f);   // the second channel is not metered

    {
        AllocationCounter::ScopedCount count;
        source.process (stereo);
        EXPECT_EQ (count.allocations(), 0u);
    }

    // Peak released for 411 samples, hold still holding, average small.
    EXPECT_LT (source.getPeakLevel(), 0.8);
    EXPECT_GT (source.getPeakLevel(), 0.5);
    EXPECT_FLOAT_EQ ((float) source.getHoldLevel(), 0.8f);
    EXPECT_LT (source.getAverageLevel(), 0.01);
    EXPECT_EQ (source.levels[LevelMeterSource::peakLevelIndex].load(), source.getPeakLevel());
    EXPECT_EQ (source.levels[LevelMeterSource::averageLevelIndex].load(), source.getAverageLevel());
    EXPECT_EQ (source.levels[LevelMeterSource::holdLevelIndex].load(), source.getHoldLevel());

    const auto before = source.getHoldLevel();
    juce::AudioBuffer<float> noChannels (0, 512);
    source.process (noChannels);
    source.process (nullptr, 10);
    source.prepare (44100.0);
    EXPECT_EQ (source.getHoldLevel(), before);
}

//==============================================================================
TEST (LevelMeter, LevelToLength)
{
    // The bar's share of the meter: 0 at -60 dB and below, 1 at full scale.
    // Worked by hand from the level in decibels, d = 20 log10 (level):
    // (d + 60) / 60.
    struct Case { double level; double proportion; };
    for (auto c : { Case { 1.0, 1.0 },                  //   0 dB
                    Case { 0.5, 0.8996567 },            //  -6.0206 dB
                    Case { 0.7071068, 0.9498283 },      //  -3.0103 dB
                    Case { 0.1, 0.6666667 },            // -20 dB: two thirds
                    Case { 0.01, 0.3333333 },           // -40 dB: one third
                    Case { 0.0011, 0.0137976 },         // -59.1721 dB: just above the floor
                    Case { 0.001, 0.0 },                // -60 dB: empty
                    Case { 1.0e-5, 0.0 },               // -100 dB
                    Case { 1.001, 1.0001447 },          // +0.0087 dB: a hair over the end
                    Case { 0.0, 0.0 }, Case { -1.0, 0.0 },
                    Case { std::numeric_limits<double>::quiet_NaN(), 0.0 } })
        EXPECT_NEAR (LevelMeter::proportionFor (c.level), c.proportion, 1e-7) << c.level;
}

TEST (LevelMeter, VerticalBarsFillFromTheBottomAndTurnRedWhenOver)
{
    LevelMeter meter;
    meter.setSize (20, 100);
    meter.showSecondBar = meter.showPeakLine = meter.showGridOverlay = false;
    meter.backgroundColour = juce::Colour (0xff1d1d1d);

    meter.peakLevel = 0.5;                       // about -6 dB: 89 of 100 rows
    auto image = paintMeter (meter);
    expectColour (image, 10, 10, meter.backgroundColour);
    expectColour (image, 10, 11, meter.firstBarColour);
    expectColour (image, 0, 99, meter.firstBarColour);

    meter.holdLevel = 1.2;
    image = paintMeter (meter);
    expectColour (image, 10, 50, meter.overColour);

    // Nothing at or below -60 dB, and no peak line on a vertical meter.
    meter.peakLevel = 0.0005;
    meter.holdLevel = 0.5;
    meter.showPeakLine = true;
    image = paintMeter (meter);
    for (int y = 0; y < 100; y += 7)
        expectColour (image, 10, y, meter.backgroundColour);

    // The second bar (average) is drawn over the first.
    meter.showSecondBar = true;
    meter.peakLevel = 1.0;
    meter.averageLevel = 0.1;                    // -20 dB: the lower two thirds
    image = paintMeter (meter);
    expectColour (image, 5, 10, meter.firstBarColour);
    expectColour (image, 5, 90, meter.secondBarColour);
}

TEST (LevelMeter, HorizontalPeakLineAndGridOverlay)
{
    LevelMeter meter;
    meter.setSize (200, 21);
    meter.showFirstBar = meter.showSecondBar = meter.showGridOverlay = false;

    struct Case { double hold; int x; juce::Colour colour; };
    for (auto c : { Case { 0.5, 179, juce::Colours::white }, Case { 0.011, 69, juce::Colours::white },
                    Case { 1.0, 200, juce::Colours::white }, Case { 1.2, 200, meter.overColour } })
    {
        meter.holdLevel = c.hold;
        const auto image = paintMeter (meter);

        // The line is the one column at the held level; at full scale it lies on the edge.
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (image.getPixelAt (x, 10).getARGB(), (x == c.x ? c.colour : juce::Colours::black).getARGB())
                << "hold " << c.hold << " x " << x;
    }

    meter.holdLevel = 0.01;                       // too quiet for a line
    auto image = paintMeter (meter);
    for (int x = 0; x < 200; ++x)
        ASSERT_EQ (image.getPixelAt (x, 10).getARGB(), juce::Colours::black.getARGB()) << x;

    // Grid: every even column below 2 * (width / 2) shaded, then the top row and
    // the left column darker.
    meter.setSize (21, 10);
    const auto& grid = meter.gridOverlay;
    ASSERT_TRUE (grid.isValid());
    EXPECT_EQ (grid.getPixelAt (0, 5).getARGB(), 0xae000000u);
    EXPECT_EQ (grid.getPixelAt (7, 0).getARGB(), 0xae000000u);
    EXPECT_EQ (grid.getPixelAt (2, 5).getARGB(), 0x61000000u);
    EXPECT_EQ (grid.getPixelAt (18, 9).getARGB(), 0x61000000u);
    EXPECT_EQ (grid.getPixelAt (1, 5).getAlpha(), 0);
    EXPECT_EQ (grid.getPixelAt (20, 5).getAlpha(), 0);

    meter.showGridOverlay = true;
    meter.holdLevel = 0.0;
    image = paintMeter (meter);
    EXPECT_EQ (image.getPixelAt (1, 5).getARGB(), juce::Colours::black.getARGB());
    EXPECT_EQ (image.getPixelAt (2, 5).getAlpha(), 255);   // the meter is opaque

    meter.setSize (0, 0);
    EXPECT_FALSE (meter.gridOverlay.isValid());
}

TEST (LevelMeter, TimerCopiesTheSourceLevels)
{
    LevelMeterSource source;
    source.levels[LevelMeterSource::peakLevelIndex] = 0.7;
    source.levels[LevelMeterSource::averageLevelIndex] = 0.2;
    source.levels[LevelMeterSource::holdLevelIndex] = 0.9;

    LevelMeter meter;
    meter.setSize (100, 10);
    meter.peakLevel = 0.3;

    meter.timerCallback();                        // without a source the levels stay
    EXPECT_EQ (meter.peakLevel, 0.3);

    meter.source = &source;
    meter.timerCallback();
    EXPECT_EQ (meter.peakLevel, 0.7);
    EXPECT_EQ (meter.averageLevel, 0.2);
    EXPECT_EQ (meter.holdLevel, 0.9);
    EXPECT_TRUE (meter.isOpaque());
}

TEST (LevelMeterSource, FollowsARealDebianInstrument)
{
    juce::File file ("/usr/lib/vst/amsynth_vst.so");
    if (! file.existsAsFile())
        file = juce::File ("/usr/lib/vst/Nekobi-vst.so");
    if (! file.existsAsFile())
        GTEST_SKIP() << "no Debian VST2 instrument installed";

    ScopedTestFolders folders;   // the instrument keeps files of its own under HOME
    juce::VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, file.getFullPathName());
    ASSERT_FALSE (found.isEmpty());

    juce::String error;
    auto instrument = format.createInstanceFromDescription (*found.getFirst(), rate, 512, error);
    ASSERT_NE (instrument, nullptr) << error;
    instrument->enableAllBuses();
    instrument->prepareToPlay (rate, 512);

    LevelMeterSource source;
    source.prepare (rate);

    const auto channels = juce::jmax (instrument->getTotalNumInputChannels(), instrument->getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, 512);
    double loudest = 0.0;

    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 57, (juce::uint8) 120), 0);
        if (block == 30)
            midi.addEvent (juce::MidiMessage::noteOff (1, 57), 0);

        buffer.clear();
        instrument->processBlock (buffer, midi);
        source.process (buffer);

        // The hold follower never shows less than the peak follower.
        EXPECT_GE (source.getHoldLevel(), source.getPeakLevel());
        loudest = juce::jmax (loudest, (double) buffer.getMagnitude (0, 0, 512));
    }

    EXPECT_GT (loudest, 1.0e-3);
    EXPECT_GT (source.getHoldLevel(), 1.0e-3);
    EXPECT_GT (source.getAverageLevel(), 0.0);
    EXPECT_LE (source.getHoldLevel(), LevelFollower::maximumMagnitude);

    instrument->releaseResources();
}
