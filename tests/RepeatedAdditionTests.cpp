// Skipping runs of float additions must land on exactly the value, and stop after
// exactly the count, that adding one at a time gives; a run taken as products
// must give each value adding one at a time gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <juce_core/juce_core.h>

#include "engine/RepeatedAddition.h"
#include "AwkwardFloatSteps.h"

namespace
{
    int addOneByOne (float& value, float delta, int truncated, int maxAdds)
    {
        int count = 0;
        while (count < maxAdds && (int) value == truncated)
        {
            value += delta;
            ++count;
        }
        return count;
    }

    juce::uint32 bitsOf (float f)
    {
        juce::uint32 bits;
        std::memcpy (&bits, &f, sizeof (bits));
        return bits;
    }

    /** Walks a whole glide from `start` by `delta` over `span` additions, the way
        a lane does: at each change of the whole value it starts a new run. Both
        forms are walked: a run on its own, and the runs of one glide sharing
        what they work out per binade. */
    void expectSameWalk (float start, float delta, int span)
    {
        auto slow = start, fast = start, glide = start;
        RepeatedAddition additions (delta);
        int done = 0;

        while (done < span)
        {
            const auto truncated = (int) slow;
            ASSERT_EQ ((int) fast, truncated);

            const auto slowCount = addOneByOne (slow, delta, truncated, span - done);
            const auto fastCount = addWhileTruncationStays (fast, delta, truncated, span - done);
            const auto glideCount = additions.addWhileTruncationStays (glide, truncated, span - done);

            ASSERT_EQ (fastCount, slowCount) << "start " << start << ", delta " << delta << ", after " << done;
            ASSERT_EQ (bitsOf (fast), bitsOf (slow)) << "start " << start << ", delta " << delta << ", after " << done;
            ASSERT_EQ (glideCount, slowCount) << "glide from " << start << ", delta " << delta << ", after " << done;
            ASSERT_EQ (bitsOf (glide), bitsOf (slow)) << "glide from " << start << ", delta " << delta << ", after " << done;

            // A value that does not truncate as asked adds nothing; step on by one.
            if (slowCount == 0)
            {
                slow += delta;
                fast += delta;
                glide += delta;
                ++done;
            }

            done += slowCount;
        }
    }

    /** Walks `span` additions from `start` one by one, and wherever
        exactAdditions promises a run, checks every value of it against the
        exact product it stands for. */
    void expectExactProducts (float start, float delta, int span)
    {
        RepeatedAddition additions (delta);
        auto value = start;
        int done = 0;

        while (done < span)
        {
            const auto run = additions.exactAdditions (value, span - done);
            ASSERT_LE (run, span - done);

            const auto base = (double) value, step = additions.getStep();

            for (int k = 1; k <= run; ++k)
            {
                value += delta;
                ASSERT_EQ (bitsOf (value), bitsOf ((float) (base + (double) k * step)))
                    << "from " << base << ", delta " << delta << ", addition " << k << " of " << run;
                ASSERT_EQ ((double) value, base + (double) k * step);
            }

            if (run == 0)
                value += delta;

            done += juce::jmax (1, run);
        }
    }
}

TEST (RepeatedAddition, GlidesOfLanesLandExactlyWhereOneByOneLands)
{
    juce::Random random (4242);

    for (int i = 0; i < 6000; ++i)
    {
        // Controller values 0 to 127, or pitch bends in steps of 128 from the centre.
        const auto bend = random.nextBool();
        const auto start = bend ? (random.nextBool() ? 8192.0f : (float) (random.nextInt (128) * 128)) : (float) random.nextInt (128);
        const auto target = bend ? (float) (random.nextInt (128) * 128) : (float) random.nextInt (128);
        const auto span = 1 + random.nextInt (3840);

        expectSameWalk (start, (target - start) / (float) span, span);
        expectExactProducts (start, (target - start) / (float) span, span);
    }
}

TEST (RepeatedAddition, TiesZeroNegativesAndBinadeEdgesLandExactlyToo)
{
    juce::Random random (77);
    const float starts[] { 0.0f, -0.0f, 1.0f, 2.0f, 4.0f, 64.0f, 127.0f, 128.0f, 8192.0f, 16384.0f,
                           1.0e-40f, 0.75f, 3.99999976f, -3.5f, 0.0001f };

    for (auto start : starts)
    {
        // Exactly half a unit and odd multiples of it round to even; a hair either side does not.
        for (auto delta : awkwardStepsFrom (start))
        {
            expectSameWalk (start, delta, 3000);
            expectExactProducts (start, delta, 3000);
        }

        for (int i = 0; i < 200; ++i)
        {
            const auto delta = (float) ((random.nextDouble() - 0.5) * std::pow (2.0, random.nextInt (40) - 30));
            expectSameWalk (start, delta, 2000);
            expectExactProducts (start, delta, 2000);
        }
    }
}
