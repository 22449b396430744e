/*
 * Feeds the instrument's output through three followers, one sample at a time, and publishes their
 * final levels for the meter to read; prepare sets each follower's mode and times for a rate.
 */
#include "LevelMeterSource.h"

void LevelMeterSource::prepare (double sampleRate)
{
    const auto rate = (float) sampleRate;

    peakFollower.prepare (LevelFollower::peakMode, rate, 0.0f, 0.0f);
    holdFollower.prepare (LevelFollower::peakMode, rate, 0.0f, 350.0f);
    // The attack in milliseconds is a hundredth of the rate, truncated to whole milliseconds:
    // 48000 Hz gives 480 ms.
    averageFollower.prepare (LevelFollower::averageMode, rate, (float) (int) (sampleRate * 10.0 / 1000.0), 0.0f);
}

void LevelMeterSource::process (const juce::AudioBuffer<float>& instrumentOutput) noexcept
{
    if (instrumentOutput.getNumChannels() > 0)
        process (instrumentOutput.getReadPointer (0), instrumentOutput.getNumSamples());
}

void LevelMeterSource::process (const float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    // Only the levels after the block's last sample are published; the earlier ones are
    // overwritten in the loop.
    double peak = 0.0, hold = 0.0, average = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = (double) samples[i];
        peak = peakFollower.process (sample);
        hold = holdFollower.process (sample);
        average = averageFollower.process (sample);
    }

    // Published once per block: the meter reads them at most every 33 ms.
    levels[peakLevelIndex].store (peak, std::memory_order_relaxed);
    levels[averageLevelIndex].store (average, std::memory_order_relaxed);
    levels[holdLevelIndex].store (hold, std::memory_order_relaxed);
}
