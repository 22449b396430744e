// The block callback's own clock between the host's position reports.

#include <gtest/gtest.h>

#include "core/audio/HostClock.h"

namespace
{
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    // A host report with tempo, 4/4, sample and quarter-note positions and play state. The
    // optional bpm lets a test send a bad tempo.
    PositionInfo report (juce::int64 samples, double ppq, bool playing = true, double bpm = 120.0)
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        return info;
    }

    constexpr double sampleRate = 48000.0;
    // 480 samples at 48 kHz last 0.01 s. A quarter note at 120 BPM lasts 0.5 s, so one block is
    // 0.02 quarter notes.
    constexpr int block = 480;                       // 0.02 quarter notes at 120 BPM
    constexpr double quartersPerBlock = 0.02;
}

TEST (HostClock, FreshReportsEveryBlockAreTakenAsTheyCome)
{
    HostClock clock;
    clock.reset (sampleRate);

    for (int b = 0; b < 10; ++b)
    {
        const auto ppq = 3.0 + b * quartersPerBlock;
        // Sample position and ppq move on together, so every report is fresh and its ppq comes
        // back unchanged.
        const auto p = clock.advance (report (b * block, ppq), block);
        EXPECT_DOUBLE_EQ (p.ppq, ppq);
        EXPECT_TRUE (p.isPlaying);
        EXPECT_DOUBLE_EQ (p.bpm, 120.0);
    }
}

TEST (HostClock, RepeatedReportsRunOnAtTheTempo)
{
    HostClock clock;
    clock.reset (sampleRate);
    // The same report every block: block 0 gives 8.0 and block 49 gives 8 + 49 × 0.02 = 8.98.
    const auto stale = report (96000, 8.0);

    // The host reported once and then kept quiet: the same report every block.
    for (int b = 0; b < 50; ++b)
        EXPECT_NEAR (clock.advance (stale, block).ppq, 8.0 + b * quartersPerBlock, 1.0e-9) << b;

    // A fresh report wins again.
    EXPECT_DOUBLE_EQ (clock.advance (report (200000, 16.0), block).ppq, 16.0);
}

TEST (HostClock, NoPositionKeepsTheLastOneRunning)
{
    HostClock clock;
    clock.reset (sampleRate);
    // An empty Optional stands for a host that gave no position at all.
    const juce::Optional<PositionInfo> none;

    // With nothing reported yet, the position is invalid and not playing.
    EXPECT_FALSE (clock.advance (none, block).valid);
    EXPECT_FALSE (clock.advance (none, block).isPlaying);

    clock.advance (report (0, 1.0), block);
    // After the report at 1.0, each block without a position adds 0.02 quarter notes.
    EXPECT_NEAR (clock.advance (none, block).ppq, 1.0 + quartersPerBlock, 1.0e-9);
    EXPECT_NEAR (clock.advance (none, block).ppq, 1.0 + 2 * quartersPerBlock, 1.0e-9);

    // Stopped: the position stays.
    clock.advance (report (0, 5.0, false), block);
    // The last report was stopped at 5.0, so blocks without a position leave it at 5.0.
    EXPECT_DOUBLE_EQ (clock.advance (none, block).ppq, 5.0);
}

TEST (HostClock, BeatWithinTheBarIsTurnedIntoTheWholePosition)
{
    HostClock clock;
    clock.reset (sampleRate);

    auto info = report (0, 2.0);
    info.setBarCount (3);            // bar 3 (counting from 0), beat 2: quarter note 14
    EXPECT_DOUBLE_EQ (clock.advance (info, block).ppq, 14.0);

    // The next report is already whole (14.02) with the same bar count. It is taken as it is, not
    // added to 3 bars × 4 = 12 again.
    auto whole = report (block, 14.0 + quartersPerBlock);
    whole.setBarCount (3);
    EXPECT_DOUBLE_EQ (clock.advance (whole, block).ppq, 14.0 + quartersPerBlock);
}

TEST (HostClock, MissingQuarterNotesComeFromTheSamplePosition)
{
    HostClock clock;
    clock.reset (sampleRate);

    // No ppq and no time signature, only samples and tempo.
    PositionInfo info;
    info.setBpm (90.0);
    info.setTimeInSamples (96000);   // 2 s at 90 BPM: 3 quarter notes
    info.setIsPlaying (true);
    EXPECT_DOUBLE_EQ (clock.advance (info, block).ppq, 3.0);
}

TEST (HostClock, NonsenseTempoAndSignatureKeepTheLastGoodValues)
{
    HostClock clock;
    clock.reset (sampleRate);
    // A good report at 140 BPM in 4/4 sets the values that a bad report falls back to.
    clock.advance (report (0, 0.0, true, 140.0), block);

    // A tempo of 0 and a 0/0 signature are rejected, so 140 BPM and 4/4 come back.
    auto bad = report (block, 0.1, true, 0.0);
    bad.setTimeSignature (juce::AudioPlayHead::TimeSignature { 0, 0 });
    const auto p = clock.advance (bad, block);
    EXPECT_DOUBLE_EQ (p.bpm, 140.0);
    EXPECT_EQ (p.numerator, 4);
    EXPECT_EQ (p.denominator, 4);
}

TEST (HostClock, ATimeSignatureCountsOnlyOnceTheHostReportsOneAndIsTakenWhileStopped)
{
    HostClock clock;
    clock.reset (sampleRate);

    // A position without a time signature: common time to count bars with,
    // but none reported.
    PositionInfo bare;
    bare.setBpm (120.0);
    bare.setTimeInSamples (0);
    bare.setPpqPosition (0.0);
    // Bars are counted in 4/4, but timeSignatureReported stays false.
    auto p = clock.advance (bare, block);
    EXPECT_FALSE (p.timeSignatureReported);
    EXPECT_EQ (p.numerator, 4);

    // Stopped at one place, the host reports the same position each block;
    // the user changes the time signature meanwhile.
    struct Step { int numerator, denominator; };
    // 7/8 twice and then 3/4, all at ppq 0 while stopped. Each report's signature is taken at
    // once, though the position never changes.
    for (const auto step : { Step { 7, 8 }, Step { 7, 8 }, Step { 3, 4 } })
    {
        auto stopped = report (0, 0.0, false);
        stopped.setTimeSignature (juce::AudioPlayHead::TimeSignature { step.numerator, step.denominator });
        p = clock.advance (stopped, block);
        EXPECT_TRUE (p.timeSignatureReported);
        EXPECT_EQ (p.numerator, step.numerator);
        EXPECT_EQ (p.denominator, step.denominator);
        EXPECT_DOUBLE_EQ (p.ppq, 0.0);
    }
}
