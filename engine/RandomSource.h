#pragma once

#include <juce_core/juce_core.h>
#include <array>

/** Where every draw of the generator gets its random numbers: a copy of the C
    library's generator behind srand() and rand() (the additive feedback
    generator of 31 words, taps 3 apart, the lowest bit dropped). Seeded with a
    number, it gives exactly what rand() gives after srand() with that number,
    so a seed always gives the same notes and loops.

    Each instance owns its sources and never touches the process's own rand():
    the host and other plug-ins own that one, rand() takes a process-wide lock
    for every number, and two instances generating at once would draw each
    other's numbers from it. A source neither locks nor allocates, so the audio
    thread draws from one too.

    A source belongs to one thread at a time: each thread that draws has its own.
*/
class RandomSource
{
public:
    /** Seeded as srand (1) seeds the C library, its state before any srand(). */
    RandomSource() noexcept;

    /** Seeded as srand (seed) seeds the C library. */
    explicit RandomSource (juce::uint32 seed) noexcept;

    /** Starts again from `seed`, as srand (seed) does to the C library. */
    void seed (juce::uint32 seed) noexcept;

    /** The next number, 0 to RAND_MAX: what rand() would give next. */
    forcedinline int next() noexcept
    {
        // The word at `front` takes the sum of itself and the word three places
        // behind it in the ring; the result drops that sum's lowest bit.
        const auto sum = words[(size_t) front] + words[(size_t) rear];
        words[(size_t) front] = sum;
        front = front == degree - 1 ? 0 : front + 1;
        rear = rear == degree - 1 ? 0 : rear + 1;
        return (int) (sum >> 1);
    }

    static constexpr int degree = 31;       // words of state
    static constexpr int separation = 3;    // how far the two words added lie apart

private:
    std::array<juce::uint32, degree> words {};
    int front = separation, rear = 0;
};
