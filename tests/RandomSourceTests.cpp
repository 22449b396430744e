// A random source gives exactly the numbers of the C library's srand() and rand(),
// from a state of its own: the process's rand() goes on as if no source drew.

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
    const std::vector<int> afterOne { 1804289383, 846930886, 1681692777, 1714636915, 1957747793 };
    RandomSource one (1), unseeded;
    EXPECT_EQ (numbersOf (one, 5), afterOne);
    EXPECT_EQ (numbersOf (unseeded, 5), afterOne) << "as rand() before any srand()";

    // 0 seeds as 1 does; seeds of 2^31 and above (the clock's milliseconds) too.
    for (auto seed : { 0u, 1u, 2u, 42u, 127773u, 2147483646u, 2147483647u, 2147483648u, 3000000000u, 4294967295u, 1765432109u })
    {
        RandomSource source (seed);
        EXPECT_EQ (numbersOf (source, 2000), cLibraryNumbers (seed, 2000)) << seed;

        source.seed (seed);
        EXPECT_EQ (numbersOf (source, 40), cLibraryNumbers (seed, 40)) << "reseeded with " << seed;
    }
}

TEST (RandomSource, NeitherMovesNorFollowsTheProcesssRand)
{
    // rand() before and after a source is seeded and drawn from goes on with its
    // own seed's sequence without a gap.
    const auto expected = cLibraryNumbers (31, 20);
    std::srand (31);
    std::vector<int> got;
    for (int i = 0; i < 10; ++i)
        got.push_back (std::rand());

    RandomSource source (77);
    (void) numbersOf (source, 1000);
    source.seed (5);
    (void) numbersOf (source, 1000);

    for (int i = 10; i < 20; ++i)
        got.push_back (std::rand());
    EXPECT_EQ (got, expected);

    // Another thread drawing with rand() meanwhile changes none of a source's numbers.
    const auto ownNumbers = cLibraryNumbers (77, 20000);
    RandomSource again (77);
    std::thread other ([] { for (int i = 0; i < 20000; ++i) (void) std::rand(); });
    const auto fromSource = numbersOf (again, 20000);
    other.join();
    EXPECT_EQ (fromSource, ownNumbers);
}
