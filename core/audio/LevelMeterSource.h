#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>

#include "LevelFollower.h"

/** The three level followers of the hosted instrument's output and their latest
    levels.

    The audio thread feeds the samples (`process`), the editor's meter reads the
    levels from its timer on the message thread. The levels are atomics, so the
    reader never waits and never sees a torn value; a reading is at worst one
    block old. `prepare` runs while no block is processed.
*/
class LevelMeterSource
{
public:
    enum LevelIndex
    {
        peakLevelIndex = 0,
        averageLevelIndex = 1,
        holdLevelIndex = 2
    };

    LevelMeterSource() = default;

    /** Prepares the followers for a sample rate: the peak follower instant with no
        hold, the hold follower instant with a 350 ms hold, the average follower
        with an attack of a hundredth of the sample rate in milliseconds (441 ms at
        44100 Hz) and no hold. The levels keep their values.
    */
    void prepare (double sampleRate);

    /** Audio thread: feeds every sample of the buffer's first channel to the peak,
        hold and average followers, in that order, and publishes their levels.
        A buffer without channels changes nothing. No allocation, no lock.
    */
    void process (const juce::AudioBuffer<float>& instrumentOutput) noexcept;

    /** Audio thread: the same for a plain run of samples. */
    void process (const float* samples, int numSamples) noexcept;

    double getPeakLevel() const noexcept     { return levels[peakLevelIndex].load (std::memory_order_relaxed); }
    double getAverageLevel() const noexcept  { return levels[averageLevelIndex].load (std::memory_order_relaxed); }
    double getHoldLevel() const noexcept     { return levels[holdLevelIndex].load (std::memory_order_relaxed); }

    LevelFollower peakFollower, holdFollower, averageFollower;

    /** Peak, average and hold level, in this order. */
    std::atomic<double> levels[3] { { 0.0 }, { 0.0 }, { 0.0 } };

    static_assert (std::atomic<double>::is_always_lock_free, "the meter levels must be lock-free");

private:
    JUCE_DECLARE_NON_COPYABLE (LevelMeterSource)
};
