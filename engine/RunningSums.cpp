#include "RunningSums.h"

#include <algorithm>
#include <limits>

#if defined (__SSE2__)
 #include <emmintrin.h>
#endif

RunningSums::RunningSums (const juce::uint8* weights, int count, int total) noexcept
{
    if (count < 0 || count > maxWeights || (weights == nullptr && count > 0))
        return;

    numWeights = count;
    numBlocks = (count + sumsPerBlock - 1) / sumsPerBlock;
    sums.fill (std::numeric_limits<juce::int16>::max());

    int sum = 0;
    for (int i = 0; i < count; ++i)
    {
        sum += weights[i];
        sums[(size_t) i] = (juce::int16) sum;
    }

    // The remainder by the divisor from two multiplications, exact for every
    // 32-bit number and divisor (Lemire, Kaser and Kurz, "Faster remainder by
    // direct computation", 2019); for the divisor 1 the multiplier wraps to 0,
    // which gives the remainder 0 as it should.
    divisor = (juce::uint32) juce::jmax (1, total);
    multiplier = ~(juce::uint64) 0 / divisor + 1;
    ready = true;
}

RunningSums::RunningSums (const juce::Array<juce::uint8>& weights, int total) noexcept
    : RunningSums (weights.begin(), weights.size(), total)
{
}

int RunningSums::pick (int fallback, RandomSource& random) const noexcept
{
    jassert (ready);

    // The number is drawn before the table is looked at, as weightedPick() does.
    const auto number = (juce::uint32) random.next();

   #if defined (__SIZEOF_INT128__)
    const auto r = (juce::uint32) (((unsigned __int128) (multiplier * number) * divisor) >> 64);
   #else
    const auto r = number % divisor;
   #endif

    // The sums never fall, so the index is the number of them that do not exceed
    // r: all of them but those above it. Sums are at most 32640, so a remainder
    // beyond that may stand as 32766, which still lies above every sum and below
    // the fill.
   #if defined (__SSE2__)
    const auto limit = _mm_set1_epi16 ((short) std::min<juce::uint32> (r, 32766));
    auto above = _mm_setzero_si128();

    for (int block = 0; block < numBlocks; ++block)
    {
        const auto eight = _mm_load_si128 ((const __m128i*) (sums.data() + sumsPerBlock * block));
        above = _mm_sub_epi16 (above, _mm_cmpgt_epi16 (eight, limit));
    }

    // The eight counts added up: pairs, then the four pair sums.
    auto pairs = _mm_madd_epi16 (above, _mm_set1_epi16 (1));
    pairs = _mm_add_epi32 (pairs, _mm_shuffle_epi32 (pairs, 0x4e));
    pairs = _mm_add_epi32 (pairs, _mm_shuffle_epi32 (pairs, 0xb1));
    const auto index = sumsPerBlock * numBlocks - _mm_cvtsi128_si32 (pairs);
   #else
    int index = 0;
    for (int i = 0; i < numWeights; ++i)
        index += (juce::uint32) sums[(size_t) i] <= r ? 1 : 0;
   #endif

    return index < numWeights ? index : fallback;
}
