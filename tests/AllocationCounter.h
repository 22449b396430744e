#pragma once

#include <cstddef>

/** Counts what the audio thread must never do, on the current thread only,
    while a ScopedCount is alive: heap allocations and frees through the whole
    malloc family (operator new included, since it ends in malloc), and waits
    on a mutex that another thread holds; and, apart, every lock taken or tried
    (held by another thread or not) and every call of the C library's rand()
    or random(), which share one process-wide lock.

    The test executable replaces malloc, calloc, realloc, free, the aligned
    forms, pthread_mutex_lock, pthread_mutex_trylock, rand and random, and
    exports them, so the plug-in binaries a
    test loads are counted too. Set ZV3_TRAP_ALLOCATION to stop in a debugger
    at the first counted allocation or wait and read its stack ("wait": only
    at lock waits; "lock": only at locks taken or tried and at rand()).
*/
namespace AllocationCounter
{
    /** False in a sanitizer build, where the counter replaces nothing and every
        count stays 0: checks that expect something counted skip themselves. */
    bool isAvailable();

    /** From now on, count only what the binary holding `anyAddressInIt` (a
        function or object of a loaded plug-in) does itself: an allocation or
        wait counts when the innermost caller outside the C and C++ libraries
        lies in that binary, not in this executable (the host). Call it from
        the message thread before counting; countEverything() undoes it. */
    void countOnlyInside (const void* anyAddressInIt);
    void countEverything();

    /** Functions of the framework inside that binary (start and size of each)
        whose own locks are its way of telling listeners of a parameter change:
        a lock taken directly by one of them counts in frameworkLocks(), not in
        locks(). What a listener called from them locks is still counted as
        the binary's own. countEverything() forgets them. */
    void setFrameworkLockers (const void* const* starts, const std::size_t* sizes, int count);

    struct ScopedCount
    {
        ScopedCount();
        ~ScopedCount();

        /** malloc, calloc, realloc, the aligned forms and operator new. */
        std::size_t allocations() const;

        /** The sizes those allocations asked for, added up (a realloc counts its
            new size): where copying a buffer again at each growth shows. */
        std::size_t bytesAllocated() const;

        /** free and operator delete of a non-null pointer. */
        std::size_t deallocations() const;

        /** pthread_mutex_lock calls that found the mutex held by another thread. */
        std::size_t lockWaits() const;

        /** pthread_mutex_lock and pthread_mutex_trylock calls, whether the
            mutex was free or not: what the audio thread must not take at all. */
        std::size_t locks() const;

        /** Locks taken by the functions named to setFrameworkLockers(). */
        std::size_t frameworkLocks() const;

        /** rand() and random() calls. */
        std::size_t randCalls() const;

        /** Allocations, frees and waits together: what must stay 0 on the audio
            thread in every block, whatever a framework around it does. */
        std::size_t total() const   { return allocations() + deallocations() + lockWaits(); }
    };
}
