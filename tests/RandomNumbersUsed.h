#pragma once

#include <cstdlib>

/** Counts how many numbers of the C library generator a call used: the next number
    after the call is looked up in the sequence the same seed produces.
*/
template <typename Call>
int randomNumbersUsedBy (unsigned int seed, Call&& call)
{
    std::srand (seed);
    int sequence[64];

    for (auto& number : sequence)
        number = std::rand();

    std::srand (seed);
    call();
    const auto next = std::rand();

    for (int i = 0; i < 64; ++i)
        if (sequence[i] == next)
            return i;

    return -1;
}
