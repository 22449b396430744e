// A table made ready for many draws draws exactly what the plain weighted draw
// draws, with the same one random number per draw.

#include <gtest/gtest.h>

#include <vector>

#include "engine/RunningSums.h"
#include "engine/WeightedPick.h"

namespace
{
    void expectSameDraws (const std::vector<juce::uint8>& weights, int total, const char* what)
    {
        const RunningSums ready (weights.data(), (int) weights.size(), total);
        ASSERT_TRUE (ready.isReady()) << what;

        for (auto seed : { 1u, 77u, 3000000000u })
        {
            RandomSource plain (seed), fast (seed);

            for (int i = 0; i < 3000; ++i)
                ASSERT_EQ (ready.pick (100, fast), weightedPick (weights.data(), (int) weights.size(), total, 100, plain))
                    << what << ", seed " << seed << ", draw " << i;

            EXPECT_EQ (fast.next(), plain.next()) << what << ": one number per draw";
        }
    }

    int sumOf (const std::vector<juce::uint8>& weights)
    {
        int sum = 0;
        for (auto w : weights)
            sum += w;
        return juce::jmax (1, sum);
    }
}

TEST (RunningSums, DrawWhatTheWeightedDrawDraws)
{
    std::vector<juce::uint8> ramp, full (128, 255), single (128, 0), tiny { 0, 0, 1 };
    for (int v = 0; v < 128; ++v)
        ramp.push_back ((juce::uint8) v);
    single[127] = 3;

    // Stored totals as the tables keep them, and ones that are not the sum: a
    // smaller one never reaches the last weights, a larger one reaches the
    // fallback, and one below 1 counts as 1.
    expectSameDraws (ramp, sumOf (ramp), "ramp");
    expectSameDraws (full, sumOf (full), "all 255");
    expectSameDraws (single, sumOf (single), "only the last");
    expectSameDraws (tiny, sumOf (tiny), "three");
    expectSameDraws (ramp, 100, "ramp, total 100");
    expectSameDraws (ramp, 100000, "ramp, total beyond the sum");
    expectSameDraws (full, 40000, "all 255, total beyond the sum");
    expectSameDraws (tiny, 0, "three, total 0");
    expectSameDraws (tiny, -5, "three, negative total");
    expectSameDraws ({}, 1, "empty");
    expectSameDraws ({}, 50, "empty, total 50");

    // Every length up to the longest, random weights.
    juce::Random random (31);
    for (int length = 1; length <= RunningSums::maxWeights; ++length)
    {
        std::vector<juce::uint8> weights;
        for (int i = 0; i < length; ++i)
            weights.push_back ((juce::uint8) (random.nextInt (4) == 0 ? 0 : random.nextInt (256)));

        expectSameDraws (weights, sumOf (weights), "random weights");
    }
}

TEST (RunningSums, ALongerTableIsNotReady)
{
    const std::vector<juce::uint8> longer (RunningSums::maxWeights + 1, 1);
    EXPECT_FALSE (RunningSums (longer.data(), (int) longer.size(), 129).isReady());
    EXPECT_FALSE (RunningSums().isReady());
}
