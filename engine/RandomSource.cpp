#include "RandomSource.h"

RandomSource::RandomSource() noexcept
    : RandomSource (1u)
{
}

RandomSource::RandomSource (juce::uint32 initialSeed) noexcept
{
    seed (initialSeed);
}

void RandomSource::seed (juce::uint32 newSeed) noexcept
{
    // Each word is the one before times 16807 modulo 2^31 - 1, worked out in
    // pieces that never overflow; then the first 310 numbers are thrown away.
    const auto first = newSeed == 0 ? 1u : newSeed;
    words[0] = first;
    auto word = (juce::int32) first;

    for (int i = 1; i < degree; ++i)
    {
        const auto hi = (juce::int64) word / 127773;
        const auto lo = (juce::int64) word % 127773;
        auto next = 16807 * lo - 2836 * hi;

        if (next < 0)
            next += 2147483647;

        word = (juce::int32) next;
        words[(size_t) i] = (juce::uint32) word;
    }

    front = separation;
    rear = 0;

    for (int i = 0; i < 10 * degree; ++i)
        next();
}
