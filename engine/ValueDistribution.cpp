/*
 * Holds a lane's weights, their total and RunningSums built from both. The constructor and
 * setWeights() rebuild all three in that order, so pick() always draws from sums that match the
 * current weights.
 */
#include "ValueDistribution.h"
#include "WeightedPick.h"

ValueDistribution::ValueDistribution()
{
    weights.ensureStorageAllocated (WeightTable::maxSize);

    for (int v = 0; v < WeightTable::maxSize; ++v)
        weights.add ((juce::uint8) v);

    total = WeightTable::totalOf (weights);
    sums = RunningSums (weights, total);
}

void ValueDistribution::setWeights (const juce::Array<juce::uint8>& newWeights)
{
    weights.clearQuick();
    // Cut to maxSize, so a 200-entry list keeps only its first 128 entries.
    weights.addArray (newWeights, 0, juce::jmin (newWeights.size(), WeightTable::maxSize));
    total = WeightTable::totalOf (weights);
    sums = RunningSums (weights, total);
}

int ValueDistribution::pick (int fallback, RandomSource& random) const noexcept
{
    // At most 128 weights: always ready.
    return sums.pick (fallback, random);
}
