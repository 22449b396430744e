#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The musical position the block callback works with, kept between the host's
    position reports.

    VST2 and VST3 hosts report a fresh position every block. JUCE's LV2 wrapper
    only passes on what the host sends, which many hosts send only when something
    changes, so most blocks repeat a stale report; some hosts send the beat within
    the bar instead of the beat since the start. The clock therefore runs on by
    itself between fresh reports and, where the quarter-note position is missing
    or implausible, derives it from the bar count, the sample position and the
    tempo.
*/
class HostClock
{
public:
    struct Position
    {
        double bpm = 120.0;
        double ppq = 0.0;
        bool isPlaying = false;
        int numerator = 4;    // common time until the host reports a time signature
        int denominator = 4;
        bool timeSignatureReported = false;   // the host has reported a time signature
        bool valid = false;   // false until the host has said anything at all
    };

    /** Forgets everything; the next report is taken as it comes. */
    void reset (double sampleRate);

    /** Works out the position of the block that starts now. `report` is what the
        play head gave this block (nothing when there is no play head or it gave
        no position); `numSamples` is the length of the block. Allocation-free.
    */
    Position advance (const juce::Optional<juce::AudioPlayHead::PositionInfo>& report, int numSamples);

private:
    struct Report
    {
        bool present = false;
        juce::int64 timeInSamples = -1;
        double ppq = -1.0, bpm = 0.0;
        juce::int64 bar = -1;
        bool isPlaying = false;
        int numerator = 0, denominator = 0;   // 0 when the report has no time signature

        bool sameAs (const Report& other) const noexcept
        {
            return present == other.present && timeInSamples == other.timeInSamples && ppq == other.ppq
                && bpm == other.bpm && bar == other.bar && isPlaying == other.isPlaying
                && numerator == other.numerator && denominator == other.denominator;
        }
    };

    double positionFrom (const juce::AudioPlayHead::PositionInfo& info, const Position& previous) const;

    double sampleRate = 44100.0;
    Position current;
    Report lastReport;
    int lastBlockSamples = 0;
};
