#include "WeightedPick.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
    /** A state property as an integer. Numbers too large for the target type
        would make a plain conversion undefined, so they are limited first.
    */
    juce::int64 toInteger (const juce::var& element)
    {
        if (element.isInt() || element.isInt64() || element.isBool())
            return (juce::int64) element;

        if (element.isDouble())
            return std::isnan ((double) element) ? 0 : (juce::int64) juce::jlimit (-9.0e18, 9.0e18, (double) element);

        if (element.isString())
            return WeightTable::readInteger (element.toString());

        return 0;
    }
}

namespace WeightTable
{
    int totalOf (const juce::uint8* weights, int numWeights) noexcept
    {
        int sum = 0;

        for (int i = 0; i < numWeights; ++i)
            sum += weights[i];

        return sum == 0 ? 1 : sum;
    }

    int totalOf (const juce::Array<juce::uint8>& weights) noexcept
    {
        return totalOf (weights.begin(), weights.size());
    }

    void setEntry (juce::Array<juce::uint8>& weights, int index, juce::uint8 value)
    {
        if (index < 0)
            return;

        if (index < weights.size())
            weights.set (index, value);
        else
            weights.add (value);
    }

    juce::uint8 toWeight (float parameterValue) noexcept
    {
        // Parameters run 0 to 127, so the clamp only guards the conversion itself
        // against values no parameter can hold.
        const auto clamped = juce::jlimit (-2147483520.0f, 2147483520.0f, parameterValue);
        return (juce::uint8) (static_cast<int> (clamped) & 0xff);
    }

    int indexFor (const juce::uint8* weights, int numWeights, int r, int fallback) noexcept
    {
        if (weights == nullptr)
            return fallback;

        // The index and the sum are ints, so tables of any length walk without wrapping.
        int runningSum = 0;
        int index = 0;

        // A short table (the octaves, pitch classes, voices and lengths) is
        // counted whole rather than walked: the sums never fall, so the index is
        // the number of them that do not exceed r. A walk that stops where the
        // draw lands made the processor guess wrong once or twice a draw.
        if (numWeights <= 16)
        {
            for (int i = 0; i < numWeights; ++i)
            {
                runningSum += weights[i];
                index += runningSum <= r ? 1 : 0;
            }

            return index < numWeights ? index : fallback;
        }

        // Eight weights at a time while the sum after them still does not exceed
        // r (the sums only grow, so none of them is the index): a lane's table has
        // 128 weights, and a draw from it walked most of them one by one.
        for (; index + 8 <= numWeights; index += 8)
        {
            juce::uint64 word;
            std::memcpy (&word, weights + index, sizeof (word));

            // Pairs of bytes, then fours, then all eight: at most 8 * 255, no carries.
            word = (word & 0x00ff00ff00ff00ffull) + ((word >> 8) & 0x00ff00ff00ff00ffull);
            word += word >> 16;
            word += word >> 32;
            const auto blockSum = (int) (word & 0xffff);

            if (runningSum + blockSum > r)
                break;

            runningSum += blockSum;
        }

        for (; index < numWeights; ++index)
        {
            runningSum += weights[index];

            if (runningSum > r)
                return index;
        }

        return fallback;
    }

    int integerOf (const juce::var& value)
    {
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), toInteger (value));
    }

    int readInteger (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer();

        while (! p.isEmpty() && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r'))
            ++p;

        bool negative = false;

        if (*p == '-' || *p == '+')
        {
            negative = (*p == '-');
            ++p;
        }

        constexpr juce::int64 limit = (juce::int64) std::numeric_limits<int>::max() + 1;
        juce::int64 magnitude = 0;

        while (*p >= '0' && *p <= '9')
        {
            magnitude = juce::jmin (limit, magnitude * 10 + (juce::int64) (*p - '0'));
            ++p;
        }

        const auto value = negative ? -magnitude : magnitude;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), value);
    }
}

int weightedPick (const juce::uint8* weights, int numWeights, int total, int fallback, RandomSource& random) noexcept
{
    // The number is drawn before the table is looked at, so an empty table uses one too.
    const int r = random.next() % juce::jmax (1, total);
    return WeightTable::indexFor (weights, numWeights, r, fallback);
}

int weightedPick (const juce::Array<juce::uint8>& weights, int total, int fallback, RandomSource& random) noexcept
{
    return weightedPick (weights.begin(), weights.size(), total, fallback, random);
}
