#pragma once

#include <juce_core/juce_core.h>

#include "RandomSource.h"
#include "RunningSums.h"

/** The value table of a controller lane: one weight per controller value
    0 to 127 and their total (sum, or 1 when all are 0).

    A plain copyable value. A new table is the rising ramp weight(v) = v, so
    value 0 is never drawn and 127 most often (total 8128). The weights change
    only through setWeights(), which also makes the table ready for draws
    (RunningSums): a lane draws from it at every step of a loop.
*/
class ValueDistribution
{
public:
    ValueDistribution();

    /** Replaces the weights by a copy of the list (any length, also empty; longer
        than 128 entries is cut to 128, since an index is a controller value) and
        recomputes the total.
    */
    void setWeights (const juce::Array<juce::uint8>& newWeights);

    /** One weighted draw (exactly one number of `random`); `fallback` when no index qualifies. */
    int pick (int fallback, RandomSource& random) const noexcept;

    const juce::Array<juce::uint8>& getWeights() const noexcept    { return weights; }
    int getTotal() const noexcept                                   { return total; }

private:
    juce::Array<juce::uint8> weights;
    int total = 1;
    RunningSums sums;
};
