#include "RepeatedAddition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <juce_core/juce_core.h>

void RepeatedAddition::prepareBinade (int biased) noexcept
{
    // Positive normal floats only; the binade and its spacing come straight
    // from the exponent bits (the library's frexp and ldexp were most of the cost).
    binade = biased;
    runs = false;

    low = powerOfTwo (biased - 127);                       // value in [low, 2 low)
    high = 2.0 * low;
    const auto unit = powerOfTwo (biased - 127 - 23);      // the float spacing there
    const auto units = (double) delta * powerOfTwo (127 + 23 - biased);   // exact: a power of two

    // A step of a whole binade or more never stays inside one.
    if (std::abs (units) >= 16777216.0)
        return;

    const auto truncatedUnits = (double) (juce::int64) units;
    const auto whole = truncatedUnits > units ? truncatedUnits - 1.0 : truncatedUnits;   // floor

    if (units - whole == 0.5)
        return;                                            // a tie: rounds to even, depends on the value

    deltaUnits = units;
    wholeDeltaUnits = (juce::int64) whole;
    stepUnits = (juce::int64) (units - whole < 0.5 ? whole : whole + 1.0);
    step = (double) stepUnits * unit;
    runs = true;
}

int RepeatedAddition::exactRun (float value, int truncated, int limit) noexcept
{
    // Each start from a value that truncates to `truncated`.
    return exactAdditions (value, (double) truncated, (double) truncated + 1.0, limit);
}

int RepeatedAddition::exactAdditions (float value, int limit) noexcept
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    const auto biased = (int) ((bits >> 23) & 0xff);

    if ((bits >> 31) != 0 || biased == 0 || biased == 0xff || ! std::isfinite (delta) || limit <= 0)
        return 0;

    if (biased != binade)
        prepareBinade (biased);

    if (! runs)
        return 0;

    // In units of the binade's spacing the value is a whole number x from 2^23
    // to below 2^24, and after k additions the exact sum the next addition
    // rounds is x + k * stepUnits + deltaUnits. That addition adds exactly the
    // step as long as this sum stays within the binade: below 2^24 when rising,
    // at 2^23 or above when falling (the other bound holds by itself). For whole
    // k that is k * |stepUnits| <= room, with room worked out in whole numbers.
    const auto x = (juce::int64) ((double) value * powerOfTwo (150 - biased));
    const auto room = deltaUnits > 0.0 ? ((juce::int64) 1 << 24) - 1 - x - wholeDeltaUnits
                                       : x - ((juce::int64) 1 << 23) + wholeDeltaUnits;

    if (room < 0)
        return 0;

    const auto size = stepUnits < 0 ? -stepUnits : stepUnits;

    if (size == 0)
        return limit;

    // Both below 2^25: a 32-bit division.
    return (int) std::min ((juce::int64) limit, (juce::int64) ((juce::uint32) room / (juce::uint32) size) + 1);
}

int RepeatedAddition::exactAdditions (float value, double lowest, double above, int limit) noexcept
{
    // How many additions, at most `limit`, starting from `value` are each exactly
    // `step`, and each start from a value x with lowest <= x < above.
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    const auto biased = (int) ((bits >> 23) & 0xff);

    if ((bits >> 31) != 0 || biased == 0 || biased == 0xff || ! std::isfinite (delta))
        return 0;

    if (biased != binade)
        prepareBinade (biased);

    if (! runs)
        return 0;

    const auto d = (double) delta;

    // x + d lies in this binade (so it rounds onto this binade's grid, by
    // exactly `step`), and x still lies where it was asked to.
    const auto holds = [&] (double x)
    {
        return x + d >= low && x + d < high && x >= lowest && x < above;
    };

    if (limit <= 0 || ! holds ((double) value))
        return 0;

    if (step == 0.0)
        return limit;

    // The conditions hold on an interval of x, and x moves one way: estimate
    // the run's end, then settle it exactly.
    double bound;
    if (step > 0.0)
        bound = std::min (high - d, above) - (double) value;
    else
        bound = (double) value - std::max (low - d, lowest);

    // The estimate only has to be near: it is settled below.
    const auto estimate = bound / std::abs (step) + 1.0;
    auto n = estimate >= (double) limit ? limit : juce::jmax (1, (int) estimate);

    while (n > 1 && ! holds ((double) value + (double) (n - 1) * step))
        --n;
    while (n < limit && holds ((double) value + (double) n * step))
        ++n;

    return n;
}

int RepeatedAddition::addInRuns (float& value, int truncated, int maxAdds) noexcept
{
    int count = 0;

    while (count < maxAdds && (int) value == truncated)
    {
        const auto run = exactRun (value, truncated, maxAdds - count);

        if (run > 1)
        {
            value = (float) ((double) value + (double) run * step);
            count += run;
        }
        else
        {
            value += delta;
            ++count;
        }
    }

    return count;
}

int addWhileTruncationStays (float& value, float delta, int truncated, int maxAdds) noexcept
{
    return RepeatedAddition (delta).addWhileTruncationStays (value, truncated, maxAdds);
}
