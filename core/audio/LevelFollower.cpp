#include "LevelFollower.h"

#include <cmath>

double LevelFollower::coefficientFor (float milliseconds, double rate) noexcept
{
    // Applied once per sample, the distance between level and input shrinks to 1 %
    // within the given time; 0 means the level jumps at once.
    if (! (milliseconds > 0.0f))
        return 0.0;

    return std::pow (0.01, 1.0 / ((double) milliseconds * rate * 0.001));
}

void LevelFollower::prepare (int newMode, float newSampleRate, float newAttackMs, float newHoldMs)
{
    attackMs = newAttackMs;
    releaseMs = 200.0f;
    holdMs = newHoldMs;
    mode = newMode;
    sampleRate = newSampleRate > 0.0f ? (double) newSampleRate : 44100.0;

    // One second's worth of samples between two exact sums of the window, which
    // keeps rounding errors of the running sum from piling up.
    resumSamples = (int) ((double) (resumIntervalMs / 1000) * sampleRate);

    // A window of 5 ms, at least one sample even at absurdly low rates.
    windowSize = juce::jmax (1, (int) (sampleRate * 0.005));
    window.clearQuick();
    window.insertMultiple (0, 0.0, windowSize);
    runningSum = 0.0;
    writeIndex = 0;
    resumCount = 0;

    attackCoefficient = coefficientFor (attackMs, sampleRate);
    releaseCoefficient = coefficientFor (releaseMs, sampleRate);

    holdSamples = juce::jmax (0, (int) ((double) holdMs * sampleRate * 0.001));
}

double LevelFollower::averageOf (double magnitude) noexcept
{
    // Never prepared: there is no window to average over yet.
    if (window.size() != windowSize || windowSize <= 0)
        return magnitude;

    if (resumCount >= resumSamples)
    {
        double sum = 0.0;
        for (auto v : window)
            sum += v;

        runningSum = sum;
        resumCount = 0;
    }
    else
    {
        ++resumCount;
    }

    auto& slot = window.getReference (writeIndex);
    runningSum = runningSum - slot + magnitude;
    slot = magnitude;

    if (++writeIndex >= windowSize)
        writeIndex = 0;

    return runningSum / (double) windowSize;
}

double LevelFollower::process (double sample) noexcept
{
    const auto magnitude = std::isnan (sample) ? maximumMagnitude
                                               : juce::jmin (std::abs (sample), maximumMagnitude);

    const auto value = mode == averageMode ? averageOf (magnitude) : magnitude;

    if (value > level)
    {
        level = attackCoefficient != 0.0 ? value + (level - value) * attackCoefficient : value;
        holdCount = 0;
    }
    else if (holdSamples > 0 && holdCount < holdSamples)
    {
        ++holdCount;
    }
    else
    {
        level = releaseCoefficient != 0.0 ? value + (level - value) * releaseCoefficient : value;
    }

    return level;
}
