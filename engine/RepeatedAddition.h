#pragma once

#include <cmath>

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

/** The same, for the walk of a glide: steps of a sixteenth or more make runs of
    at most a few dozen additions between changes of the whole value, which cost
    about what working out the run does. Those are added one by one here, where
    the caller keeps `value` in a register, and only slower steps go to
    addWhileTruncationStays. */
inline int addRunWhileTruncationStays (float& value, float delta, int truncated, int maxAdds) noexcept
{
    if (std::abs (delta) >= 0.0625f)
    {
        int count = 0;

        while (count < maxAdds && (int) value == truncated)
        {
            value += delta;
            ++count;
        }

        return count;
    }

    return addWhileTruncationStays (value, delta, truncated, maxAdds);
}
