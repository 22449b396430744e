#include "RepeatedAddition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <juce_core/juce_core.h>

namespace
{
    /** 2^exponent for exponents a double holds as a normal number. */
    double powerOfTwo (int exponent) noexcept
    {
        const auto bits = (juce::uint64) (exponent + 1023) << 52;
        double result;
        std::memcpy (&result, &bits, sizeof (result));
        return result;
    }

    /** How many additions, at most `limit`, starting from `value` are each exactly
        `step`, and each start from a value that truncates to `truncated`. */
    int exactRun (float value, float delta, int truncated, int limit, double& step) noexcept
    {
        // Positive normal floats only; the binade and its spacing come straight
        // from the exponent bits (the library's frexp and ldexp were most of the cost).
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        const auto biased = (int) ((bits >> 23) & 0xff);

        if ((bits >> 31) != 0 || biased == 0 || biased == 0xff || ! std::isfinite (delta))
            return 0;

        const auto low = powerOfTwo (biased - 127);            // value in [low, 2 low)
        const auto high = 2.0 * low;
        const auto unit = powerOfTwo (biased - 127 - 23);      // the float spacing there

        const auto d = (double) delta;
        const auto units = d * powerOfTwo (127 + 23 - biased); // exact: a power of two

        // A step of a whole binade or more never stays inside one.
        if (std::abs (units) >= 16777216.0)
            return 0;

        const auto truncatedUnits = (double) (juce::int64) units;
        const auto whole = truncatedUnits > units ? truncatedUnits - 1.0 : truncatedUnits;   // floor

        if (units - whole == 0.5)
            return 0;                                           // a tie: rounds to even, depends on the value

        step = (units - whole < 0.5 ? whole : whole + 1.0) * unit;

        // x + d lies in this binade (so it rounds onto this binade's grid, by
        // exactly `step`), and x still truncates to `truncated`.
        const auto holds = [&] (double x)
        {
            return x + d >= low && x + d < high
                && x >= (double) truncated && x < (double) truncated + 1.0;
        };

        if (limit <= 0 || ! holds ((double) value))
            return 0;

        if (step == 0.0)
            return limit;

        // The conditions hold on an interval of x, and x moves one way: estimate
        // the run's end, then settle it exactly.
        double bound;
        if (step > 0.0)
            bound = std::min (high - d, (double) truncated + 1.0) - (double) value;
        else
            bound = (double) value - std::max (low - d, (double) truncated);

        // The estimate only has to be near: it is settled below.
        const auto estimate = bound / std::abs (step) + 1.0;
        auto n = estimate >= (double) limit ? limit : juce::jmax (1, (int) estimate);

        while (n > 1 && ! holds ((double) value + (double) (n - 1) * step))
            --n;
        while (n < limit && holds ((double) value + (double) n * step))
            ++n;

        return n;
    }
}

int addWhileTruncationStays (float& value, float delta, int truncated, int maxAdds) noexcept
{
    // Steps of a sixteenth or more are added one by one (see addRunWhileTruncationStays).
    if (std::abs (delta) >= 0.0625f)
        return addRunWhileTruncationStays (value, delta, truncated, maxAdds);

    int count = 0;

    while (count < maxAdds && (int) value == truncated)
    {
        double step = 0.0;
        const auto run = exactRun (value, delta, truncated, maxAdds - count, step);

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
