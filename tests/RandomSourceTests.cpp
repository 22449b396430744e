// A random source gives exactly the numbers of the C library's srand() and rand(),
// and a loop drawn from a private copy of its state leaves the C library where
// drawing each number from rand() would have left it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/RandomSource.h"

namespace
{
    std::vector<int> cLibraryNumbers (unsigned int seed, int count)
    {
        std::srand (seed);
        std::vector<int> numbers;
        for (int i = 0; i < count; ++i)
            numbers.push_back (std::rand());
        return numbers;
    }

    std::vector<int> numbersOf (RandomSource& source, int count)
    {
        std::vector<int> numbers;
        for (int i = 0; i < count; ++i)
            numbers.push_back (source.next());
        return numbers;
    }
}

TEST (RandomSource, GivesTheCLibrarysNumbersForEverySeed)
{
    // The C library's first numbers after srand (1), as printed by it.
    RandomSource one (1);
    EXPECT_EQ (numbersOf (one, 5), (std::vector<int> { 1804289383, 846930886, 1681692777, 1714636915, 1957747793 }));

    // 0 seeds as 1 does; seeds of 2^31 and above (the clock's milliseconds) too.
    for (auto seed : { 0u, 1u, 2u, 42u, 127773u, 2147483646u, 2147483647u, 2147483648u, 3000000000u, 4294967295u, 1765432109u })
    {
        RandomSource source (seed);
        EXPECT_EQ (numbersOf (source, 2000), cLibraryNumbers (seed, 2000)) << seed;

        source.seed (seed);
        EXPECT_EQ (numbersOf (source, 40), cLibraryNumbers (seed, 40)) << "reseeded with " << seed;
    }
}

TEST (RandomSource, APrivateTurnGoesOnWhereRandStoodAndLeavesItWhereRandWouldStand)
{
    // Before, during and after the turn: numbers 0-9 from rand(), 10-1009 from the
    // private state, then rand() again. And the same around a second turn.
    for (auto seed : { 5u, 3000000000u })
    {
        const auto expected = cLibraryNumbers (seed, 2100);
        std::srand (seed);
        std::vector<int> got;

        RandomSource source (77);   // its own seed plays no part once it takes over

        for (int turn = 0; turn < 2; ++turn)
        {
            for (int i = 0; i < 10; ++i)
                got.push_back (std::rand());

            {
                const RandomSource::CLibraryTurn borrowed (source);
                const auto drawn = numbersOf (source, 1000);
                got.insert (got.end(), drawn.begin(), drawn.end());
            }
        }

        for (int i = 0; i < 80; ++i)
            got.push_back (std::rand());

        EXPECT_EQ (got, expected) << seed;
    }
}

TEST (RandomSource, TheCLibrarySourceIsRandItself)
{
    const auto expected = cLibraryNumbers (9, 30);
    auto& shared = RandomSource::cLibrary();
    shared.seed (9);

    std::vector<int> got;
    for (int i = 0; i < 30; ++i)
        got.push_back (i % 2 == 0 ? shared.next() : std::rand());

    EXPECT_EQ (got, expected);
}

TEST (RandomSource, ATurnIsTheSeedsWhateverOtherThreadsDraw)
{
    const auto expected = cLibraryNumbers (31, 20000);
    std::srand (31);

    RandomSource source;
    std::vector<int> drawn;

    {
        const RandomSource::CLibraryTurn borrowed (source);
        std::thread other ([] { for (int i = 0; i < 20000; ++i) (void) std::rand(); });
        drawn = numbersOf (source, 20000);
        other.join();
    }

    EXPECT_EQ (drawn, expected);

    // The hand-back put the state where the turn left it.
    const auto following = cLibraryNumbers (31, 20010);
    std::srand (31);
    RandomSource again;
    {
        const RandomSource::CLibraryTurn borrowed (again);
        numbersOf (again, 20000);
    }
    EXPECT_EQ (std::rand(), following[20000]);
}

TEST (RandomSource, AnotherKindOfCLibraryStateIsDrawnFromRandItself)
{
    // A program that gave the C library a larger state of its own: a turn cannot
    // copy it, and draws from rand() instead, leaving that state as rand() leaves it.
    alignas (int) static char larger[256];
    auto* original = ::initstate (8, larger, sizeof (larger));

    std::vector<int> expected;
    for (int i = 0; i < 60; ++i)
        expected.push_back (std::rand());

    ::initstate (8, larger, sizeof (larger));
    std::vector<int> got;
    RandomSource source;

    {
        const RandomSource::CLibraryTurn borrowed (source);
        got = numbersOf (source, 50);
    }

    for (int i = 0; i < 10; ++i)
        got.push_back (std::rand());

    ::setstate (original);
    EXPECT_EQ (got, expected);

    // The usual state is back and is copied again.
    const auto usual = cLibraryNumbers (4, 20);
    std::srand (4);
    {
        const RandomSource::CLibraryTurn borrowed (source);
        EXPECT_EQ (numbersOf (source, 20), usual);
    }
}
