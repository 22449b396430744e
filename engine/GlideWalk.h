#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>
#include <utility>

#include "RepeatedAddition.h"

/** The messages of one glide of a controller lane, worked out change by change.

    A glide starts at a value and adds the same float step at each tick of its
    span, in float arithmetic; at each tick the whole (truncated) value is sent
    where it differs from the one before, and the last tick of the span sends the
    target itself. walk() gives exactly the offsets and values that adding one
    tick at a time does:

        for (int offset = 0; offset < span; ++offset)
        {
            value = offset == span - 1 ? target : (int) start;
            if (value != previous) { emit (offset, value); last = value; }
            previous = value;
            start += delta;
            if (lastOffset != -1 && offset >= lastOffset + 1) break;
        }

    Why not that loop: a dense loop's glides span tens of thousands of ticks, and
    a controller value 0 to 127 changes only every few dozen of them. Within one
    binade every addition of the same step adds the same whole number of float
    units (RepeatedAddition finds these runs), so there the values are integers
    in those units: a run's values come from integer sums, and where the whole
    value changes is one division per change rather than one addition per tick.
    Whatever a run does not cover (ties, zero, negative values, the additions that
    cross into the next binade) is added one at a time as above.
*/
class GlideWalk
{
public:
    /** Calls emit (offset, value) for each change in order, or, for a run of
        changes at every offset, emit.emitEachOffset (first, count, valueOf) (the
        i-th of them at first + i with valueOf (i)) where `emit` has it. `last`
        is the last value sent before the glide and becomes the last one it sent.
        Returns the value at the last offset handled: the target after a whole
        span, the value reached when `lastOffset` cut the glide short. `span` is
        at least 1.
    */
    template <typename Emit>
    static int walk (float start, float delta, int target, int span, int lastOffset, int& last, Emit&& emit)
    {
        jassert (span >= 1);

        const auto endOffset = lastOffset == -1 ? span - 1
                                                : (int) juce::jlimit<juce::int64> (0, span - 1, (juce::int64) lastOffset + 1);
        const auto plainEnd = std::min (endOffset, span - 2);   // the offsets that take the added value
        int value = last;

        const auto take = [&] (int offset, int newValue)
        {
            if (newValue != value)
            {
                emit (offset, newValue);
                last = newValue;
            }

            value = newValue;
        };

        if (plainEnd >= 0)
        {
            RepeatedAddition additions (delta);
            auto current = start;
            int offset = 0;
            take (0, (int) current);

            while (offset < plainEnd)
            {
                const auto run = additions.exactAdditions (current, plainEnd - offset);

                if (run > 0)
                {
                    current = walkRun (current, additions, run, offset, value, last, emit);
                    offset += run;

                    // A run ends where it must, or before the first addition
                    // that is not exact: that one is added as it is.
                    if (offset == plainEnd)
                        break;
                }

                current += delta;
                take (++offset, (int) current);
            }
        }

        if (endOffset == span - 1)
            take (span - 1, target);

        return value;
    }

private:
    /** n / divisor, rounded down, for any 32-bit n: one multiplication by a
        number worked out once per divisor rather than a division each time (the
        walk divides by one step for every change of a glide's value). Exact for
        every 32-bit n and divisor above 1 (Lemire, Kaser and Kurz, "Faster
        remainder by direct computation", 2019); 1 is taken apart. */
    class QuotientBy
    {
    public:
        explicit QuotientBy (juce::uint32 divisorToUse) noexcept
            : divisor (divisorToUse)
           #if defined (__SIZEOF_INT128__)
            , multiplier (~(juce::uint64) 0 / divisorToUse + 1)
           #endif
        {
        }

        forcedinline juce::uint32 of (juce::uint32 n) const noexcept
        {
           #if defined (__SIZEOF_INT128__)
            // The multiplier for 1 would be 2^64, which wraps to 0.
            return divisor == 1 ? n : (juce::uint32) (((unsigned __int128) multiplier * n) >> 64);
           #else
            return n / divisor;
           #endif
        }

    private:
        juce::uint32 divisor;
       #if defined (__SIZEOF_INT128__)
        juce::uint64 multiplier;
       #endif
    };

    struct ValueOfIndex  { int operator() (int) const noexcept { return 0; } };

    /** Whether `emit.emitEachOffset (first, count, valueOf)` hands over a message
        at each of the offsets from `first` on, the i-th with valueOf (i). */
    template <typename Emit>
    static constexpr auto takesRuns (int) -> decltype (std::declval<Emit&>().emitEachOffset (0, 0, ValueOfIndex {}), bool())
    {
        return true;
    }

    template <typename Emit>
    static constexpr bool takesRuns (...)     { return false; }

    /** The `run` additions after `offset`, each adding exactly additions.getStep():
        sends the changes among them, leaves `value` at the last one's whole value
        and returns the value after them. */
    template <typename Emit>
    static float walkRun (float from, const RepeatedAddition& additions, int run, int offset, int& value, int& last, Emit& emit)
    {
        const auto exponent = additions.getUnitExponent();
        const auto step = additions.getStep();

        if (exponent > 0)
        {
            // Values of 2^24 and more: not a lane's, but walked all the same.
            const auto base = (double) from;

            for (int k = 1; k <= run; ++k)
            {
                const auto v = (int) (base + (double) k * step);

                if (v != value)
                {
                    emit (offset + k, v);
                    last = v;
                }

                value = v;
            }

            return (float) (base + (double) run * step);
        }

        // In units of 2^exponent: the run starts at `units` and adds `unitStep`; a
        // positive value's whole part is its units shifted right by `shift`. Values
        // of one binade are below 2^24 units (2^24 itself where the last addition
        // rounds up to the binade's end), so everything fits in 32 bits.
        const auto shift = -exponent;
        const auto units = (juce::int64) ((double) from * RepeatedAddition::powerOfTwo (shift));
        const auto unitStep = additions.getStepUnits();
        const auto endUnits = units + (juce::int64) run * unitStep;
        const auto after = (float) ((double) endUnits * RepeatedAddition::powerOfTwo (exponent));

        if (shift > 24)
        {
            // The whole binade lies below 0.5: every value of the run is 0, as
            // `value` already is.
            return after;
        }

        const auto one = (juce::int64) 1 << shift;

        if (unitStep >= one || -unitStep >= one)
        {
            // A step of 1 or more changes the whole value at every addition: the
            // run sends a message at each of its offsets, handed over as a whole
            // where `emit` takes runs.
            const auto first = (juce::uint32) units, each = (juce::uint32) unitStep;
            const auto valueAt = [first, each, shift] (int k) noexcept
            {
                return (int) ((first + (juce::uint32) k * each) >> shift);
            };

            if constexpr (takesRuns<Emit> (0))
            {
                emit.emitEachOffset (offset + 1, run, [valueAt] (int i) noexcept { return valueAt (i + 1); });
            }
            else
            {
                for (int k = 1; k <= run; ++k)
                    emit (offset + k, valueAt (k));
            }

            value = last = (int) (endUnits >> shift);
            return after;
        }

        // Smaller steps change it by one at a time: each change lies where the
        // sum first reaches the next whole value (rising) or first falls below
        // the present one (falling). Each place is a quotient by the step, all
        // with the same divisor: see QuotientBy.
        auto v = value;

        if (unitStep > 0)
        {
            const QuotientBy additions ((juce::uint32) unitStep);

            for (;;)
            {
                // The fewest additions that reach v + 1: the quotient rounded up.
                const auto needed = (juce::uint32) ((((juce::int64) v + 1) << shift) - units);
                const auto k = (int) additions.of (needed + (juce::uint32) unitStep - 1);

                if (k > run)
                    break;

                emit (offset + k, ++v);
                last = v;
            }
        }
        else if (unitStep < 0)
        {
            const QuotientBy additions ((juce::uint32) -unitStep);

            for (;;)
            {
                // The fewest additions that fall below v: the quotient rounded down, plus one.
                const auto spare = (juce::uint32) (units - ((juce::int64) v << shift));
                const auto k = (int) additions.of (spare) + 1;

                if (k > run)
                    break;

                emit (offset + k, --v);
                last = v;
            }
        }

        value = v;
        return after;
    }
};
