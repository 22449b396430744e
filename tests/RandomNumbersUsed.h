#pragma once

#include <cstdlib>

#include "engine/RandomSource.h"

/** Counts how many random numbers a call used: the call draws from a source
    seeded with `seed`, and the source's next number afterwards is looked up in
    the sequence the C library's srand (seed) and rand() give.
*/
template <typename Call>
int randomNumbersUsedBy (unsigned int seed, Call&& call)
{
    std::srand (seed);
    int sequence[64];

    for (auto& number : sequence)
        number = std::rand();

    RandomSource random (seed);
    call (random);
    const auto next = random.next();

    for (int i = 0; i < 64; ++i)
        if (sequence[i] == next)
            return i;

    return -1;
}
