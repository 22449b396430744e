#include "RandomSource.h"

#include <cstring>

namespace
{
    // The C library keeps the kind of its state and where it stands in the first
    // word before the state's words: 5 * (index of the rear word) + kind. Kind 3
    // is the 31-word generator that srand() and rand() use unless a program
    // chose another with initstate().
    constexpr juce::int32 numKinds = 5;
    constexpr juce::int32 kindOf31Words = 3;
    constexpr size_t stateBytes = sizeof (juce::int32) * (1 + RandomSource::degree);

    // Taking and putting back each switch the C library's state twice; two
    // threads doing it at once would take each other's parking for the state.
    juce::CriticalSection& exchangeLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

}

/** A state the C library draws from for the moment between taking out its own
    state and putting it back. It has the layout the C library expects of a
    state of 31 words; its numbers are never meant for anyone. */
struct RandomSource::Parking
{
    Parking() noexcept
    {
        RandomSource (1u).handBackTo (bytes);
    }

    static char* get() noexcept
    {
        static Parking state;
        return state.bytes;
    }

    alignas (juce::int32) char bytes[stateBytes];
};

RandomSource::RandomSource() noexcept
    : RandomSource (1u)
{
}

RandomSource::RandomSource (unsigned int initialSeed) noexcept
{
    seed (initialSeed);
}

RandomSource& RandomSource::cLibrary() noexcept
{
    static RandomSource source { CLibraryMode {} };
    return source;
}

void RandomSource::seed (unsigned int newSeed) noexcept
{
    if (drawsFromCLibrary)
    {
        std::srand (newSeed);
        return;
    }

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

void RandomSource::takeFromCLibrary() noexcept
{
    const juce::ScopedLock sl (exchangeLock());

    // Switching to another state makes the C library note where it stood in the
    // state it leaves; switching back reads it from there again.
    auto* state = ::setstate (Parking::get());
    const auto copied = state != nullptr && takeFrom (state);

    if (state != nullptr)
        ::setstate (state);

    cLibraryState = copied ? state : nullptr;
    drawsFromCLibrary = ! copied;
    tookFromCLibrary = true;
}

void RandomSource::handBackToCLibrary() noexcept
{
    if (! tookFromCLibrary)
        return;

    tookFromCLibrary = false;

    if (drawsFromCLibrary)
    {
        // The numbers came from rand() itself: the C library already stands after them.
        drawsFromCLibrary = false;
        return;
    }

    const juce::ScopedLock sl (exchangeLock());
    auto* state = ::setstate (Parking::get());

    if (state == nullptr)
        return;

    // Only into the state that was taken: a program that switched to a state of
    // its own meanwhile keeps it as it is.
    if (state == cLibraryState)
        handBackTo (state);

    ::setstate (state);
}

bool RandomSource::takeFrom (const char* state) noexcept
{
    juce::int32 position;
    std::memcpy (&position, state, sizeof (position));

    if (position < 0 || position % numKinds != kindOf31Words || position / numKinds >= degree)
        return false;

    std::memcpy (words.data(), state + sizeof (position), sizeof (juce::uint32) * (size_t) degree);
    rear = position / numKinds;
    front = (rear + separation) % degree;
    return true;
}

void RandomSource::handBackTo (char* state) const noexcept
{
    const auto position = numKinds * rear + kindOf31Words;
    std::memcpy (state, &position, sizeof (position));
    std::memcpy (state + sizeof (position), words.data(), sizeof (juce::uint32) * (size_t) degree);
}
