#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while a ScopedAllocationCount
    is alive (the test executable replaces the global operator new for this).
*/
namespace AllocationCounter
{
    struct ScopedCount
    {
        ScopedCount();
        ~ScopedCount();

        std::size_t allocations() const;
    };
}
