#pragma once

#include <juce_core/juce_core.h>

/** Follows the level of a signal one sample at a time: instantly or with an attack
    time upwards, holding a peak for a while, then falling with a 200 ms release.
    In average mode it follows the mean magnitude of the last 5 ms instead of the
    magnitude itself.

    `prepare` may allocate and runs while no audio is processed; `process` never
    allocates, locks or fails and is what the audio thread calls.
*/
class LevelFollower
{
public:
    enum Mode
    {
        peakMode = 0,
        averageMode = 1
    };

    /** Sets the times and the sample rate and empties the averaging window. The
        current level is kept, so a meter does not drop to zero on a new preparation.
        A sample rate of 0 or below counts as 44100 Hz.
    */
    void prepare (int newMode, float newSampleRate, float newAttackMs, float newHoldMs);

    /** Feeds one sample and returns the new level. The magnitude counts at most
        1.001, and a sample that is not a number counts as that maximum as well, so
        a broken signal shows as overload instead of freezing the level.
    */
    double process (double sample) noexcept;

    double level = 0.0;
    float attackMs = 1.0f;
    float releaseMs = 10.0f;
    float holdMs = 0.0f;
    double attackCoefficient = 0.0;
    double releaseCoefficient = 0.0;
    double sampleRate = 44100.0;
    int holdSamples = 0;
    int holdCount = 0;
    int windowSize = 512;
    int writeIndex = 0;
    int resumIntervalMs = 1000;
    int resumSamples = 44100;
    int resumCount = 0;
    double runningSum = 0.0;
    juce::Array<double> window;
    int mode = peakMode;

    static constexpr double maximumMagnitude = 1.001;

private:
    static double coefficientFor (float milliseconds, double rate) noexcept;
    double averageOf (double magnitude) noexcept;
};
