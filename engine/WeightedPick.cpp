#include "WeightedPick.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
    /** A JSON element as an integer. Numbers too large for the target type would
        make a plain conversion undefined, so they are limited first.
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

    /** The framework's JSON reader accumulates integers in 64 bits, and a number's
        exponent in an int, without an overflow check. Runs of more than 18 digits
        are shortened to 18, and the digits of an exponent to 4, before parsing:
        such a number is damaged anyway (4 exponent digits already reach far
        beyond any double), and this keeps reading it defined.
    */
    juce::String withShortDigitRuns (const juce::String& text)
    {
        constexpr int maxDigits = 18;
        constexpr int maxExponentDigits = 4;

        // One pass that copies only what is kept; `copy` false just checks.
        auto walk = [&text] (juce::String* copy)
        {
            bool shortened = false;
            int run = 0, limit = maxDigits;
            juce::juce_wchar previous = 0, beforePrevious = 0;

            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                const bool digit = c >= '0' && c <= '9';

                if (! digit)
                {
                    run = 0;
                }
                else if (run++ == 0)
                {
                    // A run that starts right after "e", "e+" or "e-" is an exponent.
                    const bool afterSign = previous == '+' || previous == '-';
                    const auto marker = afterSign ? beforePrevious : previous;
                    limit = (marker == 'e' || marker == 'E') ? maxExponentDigits : maxDigits;
                }

                if (digit && run > limit)
                {
                    shortened = true;
                }
                else if (copy != nullptr)
                {
                    *copy += c;
                }

                beforePrevious = previous;
                previous = c;
            }

            return shortened;
        };

        if (! walk (nullptr))
            return text;

        juce::String shortened;
        shortened.preallocateBytes (text.getNumBytesAsUTF8());
        walk (&shortened);
        return shortened;
    }

    /** Whether the framework's JSON reader may be given `text`. It recurses once
        per level of arrays and objects, so a long run of "[" from a damaged state
        property would exhaust the stack (a weight list is one flat array); and it
        takes whatever follows a minus sign as the first digit of a number, which
        can then overflow. Brackets and signs inside strings do not count. */
    bool isReadableJson (const juce::String& text, int nestingLimit)
    {
        int depth = 0;
        bool inString = false;

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();

            if (inString)
            {
                if (c == '\\' && ! p.isEmpty())
                    p.getAndAdvance();
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
            {
                inString = true;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > nestingLimit)
                    return false;
            }
            else if (c == ']' || c == '}')
            {
                --depth;
            }
            else if (c == '-')
            {
                auto next = p;
                next.incrementToEndOfWhitespace();

                if (! (*next >= '0' && *next <= '9'))
                    return false;
            }
        }

        return true;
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

    juce::Array<juce::uint8> parseJsonWeights (const juce::String& jsonText)
    {
        juce::Array<juce::uint8> weights;

        if (! isReadableJson (jsonText, maxJsonNesting))
            return weights;

        const auto parsed = juce::JSON::parse (withShortDigitRuns (jsonText));

        if (const auto* elements = parsed.getArray())
        {
            const auto count = juce::jmin (elements->size(), maxSize);
            weights.ensureStorageAllocated (count);

            for (int i = 0; i < count; ++i)
            {
                const auto& element = elements->getReference (i);

                weights.add ((juce::uint8) (toInteger (element) & 0xff));
            }
        }

        return weights;
    }
}

int weightedPick (const juce::uint8* weights, int numWeights, int total, int fallback) noexcept
{
    // The number is drawn before the table is looked at, so an empty table uses one too.
    const int r = std::rand() % juce::jmax (1, total);
    return WeightTable::indexFor (weights, numWeights, r, fallback);
}

int weightedPick (const juce::Array<juce::uint8>& weights, int total, int fallback) noexcept
{
    return weightedPick (weights.begin(), weights.size(), total, fallback);
}
