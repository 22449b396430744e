#pragma once

#include <cmath>
#include <cstring>
#include <juce_core/juce_core.h>

/** Adds `delta` to `value` the way the loop

        int count = 0;
        while (count < maxAdds && (int) value == truncated)
        {
            value += delta;
            ++count;
        }

    does in float arithmetic, with the same final value bit for bit, and returns
    `count`.

    A glide of a controller lane walks its span one tick at a time, adding the
    same small float step at each tick, and sends a message only where the whole
    value changes: over a long note that is thousands of additions for a few
    dozen messages, and the chain of dependent additions was most of the time a
    dense loop took. Within one binade every addition of the same delta rounds to
    the same multiple of the binade's unit (unless delta falls exactly halfway
    between two multiples), so runs of additions are taken in one step, and
    checked in double precision, where these sums are exact. Everything else
    (ties, zero, negative or subnormal values, the edges of a binade) is added
    one addition at a time.
*/
int addWhileTruncationStays (float& value, float delta, int truncated, int maxAdds) noexcept;

/** addWhileTruncationStays for the many runs of one glide, all with the same
    delta: what a run's length depends on besides the value (the binade's grid
    and the step one addition makes on it) is worked out once per binade the
    glide passes through, not once per run.

    Steps of a sixteenth or more make runs of at most a few dozen additions
    between changes of the whole value, which cost about what working out the
    run does: those are added one by one, inline, where the caller keeps the
    value in a register.
*/
class RepeatedAddition
{
public:
    explicit RepeatedAddition (float deltaToAdd) noexcept  : delta (deltaToAdd) {}

    /** Steps at least this large are added one by one rather than in runs. */
    static constexpr float smallestAddedOneByOne = 0.0625f;

    /** What addWhileTruncationStays (value, delta, truncated, maxAdds) does. */
    int addWhileTruncationStays (float& value, int truncated, int maxAdds) noexcept
    {
        if (std::abs (delta) >= smallestAddedOneByOne)
        {
            int count = 0;

            while (count < maxAdds && (int) value == truncated)
            {
                value += delta;
                ++count;
            }

            return count;
        }

        return addInRuns (value, truncated, maxAdds);
    }

    /** How many additions, at most `limit`, starting from `value` each add
        exactly getStep(): after k of them the value is value + k * getStep(),
        exact in double, so a walk can take the values of a whole run of
        additions without adding them one after the other. 0 where the next
        addition does not (ties, zero, negative or subnormal values, an
        addition that leaves the binade). */
    int exactAdditions (float value, int limit) noexcept;

    /** The exact change one addition makes, after exactAdditions() returned more than 0. */
    double getStep() const noexcept     { return step; }

    /** After exactAdditions() returned more than 0: the values of that run are
        whole multiples of 2 to this power (the spacing of floats in their binade),
        and so is getStep(). */
    int getUnitExponent() const noexcept    { return binade - 150; }

    /** getStep() in those units. */
    juce::int64 getStepUnits() const noexcept   { return stepUnits; }

    /** 2^exponent, for exponents a double holds as a normal number. */
    static double powerOfTwo (int exponent) noexcept
    {
        const auto bits = (juce::uint64) (exponent + 1023) << 52;
        double result;
        std::memcpy (&result, &bits, sizeof (result));
        return result;
    }

private:
    int addInRuns (float& value, int truncated, int maxAdds) noexcept;
    int exactRun (float value, int truncated, int limit) noexcept;
    int exactAdditions (float value, double lowest, double above, int limit) noexcept;
    void prepareBinade (int biasedExponent) noexcept;

    const float delta;

    // For the binade of biased exponent `binade`: its bounds, and the exact step
    // of one addition there when additions make runs (`runs`).
    int binade = -1;
    bool runs = false;
    double low = 0.0, high = 0.0, step = 0.0;

    // The same in units of the binade's spacing: delta, delta rounded down, and
    // the step (delta rounded to the nearest).
    double deltaUnits = 0.0;
    juce::int64 wholeDeltaUnits = 0, stepUnits = 0;
};
