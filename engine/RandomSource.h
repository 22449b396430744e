#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <cstdlib>

/** Where every draw of the generator gets its random numbers: exactly the numbers
    the C library's rand() gives, so a given srand() seed always gives the same
    notes and loops, whichever form draws them.

    The C library's generator is one process-wide state behind a lock that rand()
    takes for every number, and a dense loop draws thousands of them. A source can
    therefore work in one of two ways:
    - cLibrary(): each number is a call to rand(), shared with everything else in
      the process. The live forms (audio thread, message thread) draw this way,
      interleaved with whatever else draws from it.
    - a private state: the same additive feedback generator (31 words, taps 3
      apart, the lowest bit dropped), run without a lock. Seeded like srand(), it
      gives what rand() gives after that srand(). takeFromCLibrary() copies the C
      library's state into it instead, so the numbers that follow are the ones
      rand() would have given, and handBackToCLibrary() leaves the C library
      where rand() would stand after them. A whole loop is drawn between the
      two: the generation thread seeds the C library and builds the loop from it
      this way, as does whoever else builds a loop.

    Numbers that another thread takes with rand() while a private state holds a
    copy come from the C library's state as it was taken, and the hand-back
    replaces that state: whoever draws at the same time gets numbers, but the
    loop is exactly the one its seed gives.

    A private state belongs to one thread at a time.
*/
class RandomSource
{
public:
    /** A private state, seeded as srand (1) seeds the C library. */
    RandomSource() noexcept;

    /** A private state, seeded as srand (seed) seeds the C library. */
    explicit RandomSource (unsigned int seed) noexcept;

    /** The source that is the C library itself: every number is a rand() call.
        Shared by all threads; it holds no state of its own. */
    static RandomSource& cLibrary() noexcept;

    /** What srand (seed) does, to this source's state (for cLibrary(), srand itself). */
    void seed (unsigned int seed) noexcept;

    /** The next number, 0 to RAND_MAX: what rand() gives next. */
    forcedinline int next() noexcept
    {
        if (drawsFromCLibrary)
            return std::rand();

        // The word at `front` takes the sum of itself and the word three places
        // behind it in the ring; the result drops that sum's lowest bit.
        const auto sum = words[(size_t) front] + words[(size_t) rear];
        words[(size_t) front] = sum;
        front = front == degree - 1 ? 0 : front + 1;
        rear = rear == degree - 1 ? 0 : rear + 1;
        return (int) (sum >> 1);
    }

    /** The state the C library's rand() draws from becomes this source's, so
        next() goes on with what rand() would give. While the C library uses a
        kind of state this source cannot copy (only a program that replaced it
        with initstate() or setstate() does), the source draws through rand()
        itself until handBackToCLibrary(). Not on the audio thread: it waits for
        other threads doing the same. */
    void takeFromCLibrary() noexcept;

    /** Puts this source's state back into the C library, so rand() goes on
        after the numbers this source gave since takeFromCLibrary(). */
    void handBackToCLibrary() noexcept;

    /** Takes the C library's state for its lifetime. */
    class CLibraryTurn
    {
    public:
        explicit CLibraryTurn (RandomSource& sourceToUse) noexcept  : source (sourceToUse)  { source.takeFromCLibrary(); }
        ~CLibraryTurn()                                                                      { source.handBackToCLibrary(); }

    private:
        RandomSource& source;

        JUCE_DECLARE_NON_COPYABLE (CLibraryTurn)
    };

    static constexpr int degree = 31;       // words of state
    static constexpr int separation = 3;    // how far the two words added lie apart

private:
    struct CLibraryMode {};
    struct Parking;

    // Constant: the C library's source is made before anything runs, so its first
    // use (on any thread, the audio thread too) waits for no initialisation.
    constexpr explicit RandomSource (CLibraryMode) noexcept  : drawsFromCLibrary (true) {}

    /** Copies a C library state of 31 words (its position word first); false,
        copying nothing, for any other kind of state. */
    bool takeFrom (const char* state) noexcept;

    /** Writes this state in the C library's layout. */
    void handBackTo (char* state) const noexcept;

    std::array<juce::uint32, degree> words {};
    int front = separation, rear = 0;
    bool drawsFromCLibrary = false;
    bool tookFromCLibrary = false;
    char* cLibraryState = nullptr;          // the C library's state that was taken
};
