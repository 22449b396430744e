#pragma once

#include <cstddef>

/** Counts heap allocations and frees made by the current thread while a
    ScopedCount is alive (the test executable replaces the global operators new
    and delete for this).
*/
namespace AllocationCounter
{
    struct ScopedCount
    {
        ScopedCount();
        ~ScopedCount();

        std::size_t allocations() const;
        std::size_t deallocations() const;
    };
}
