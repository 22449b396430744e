#pragma once

#include <juce_core/juce_core.h>
#include <array>

#include "RandomSource.h"

/** A weight table made ready to be drawn from many times: the running sums of its
    weights and a multiplier that divides by its total, worked out once when the
    table is made instead of at every draw.

    pick() gives exactly what weightedPick() gives for the same weights, total,
    fallback and random source, and uses exactly one number of the source: the
    remainder of that number by the total (at least 1) is found by two
    multiplications rather than a division, and the index, the number of running
    sums that do not exceed it, is counted eight sums at a time without a branch
    on the weights. A draw used to spend most of its time in the division and in
    the walk that stopped where the number landed.

    For tables of up to maxWeights weights; a longer table (no table of the
    generator is) is not ready, and its owner draws from it the plain way.
    A plain value: copies are ready as the original is.
*/
class RunningSums
{
public:
    static constexpr int maxWeights = 128;

    /** Not ready. */
    RunningSums() noexcept = default;

    /** Ready for `weights` and `total` when there are at most maxWeights weights. */
    RunningSums (const juce::uint8* weights, int numWeights, int total) noexcept;
    RunningSums (const juce::Array<juce::uint8>& weights, int total) noexcept;

    bool isReady() const noexcept       { return ready; }

    /** weightedPick (weights, numWeights, total, fallback, random). Only when ready. */
    int pick (int fallback, RandomSource& random) const noexcept;

private:
    static constexpr int sumsPerBlock = 8;

    // The running sums (at most 128 * 255, so 16 bits each), the blocks of eight
    // after the last filled up with the largest 16-bit value, which no draw reaches.
    alignas (16) std::array<juce::int16, maxWeights> sums {};
    int numWeights = 0, numBlocks = 0;
    juce::uint32 divisor = 1;
    juce::uint64 multiplier = 0;
    bool ready = false;
};
