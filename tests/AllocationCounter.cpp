#include "AllocationCounter.h"

#include <cstdlib>
#include <new>
#include <cstdlib>

namespace
{
    thread_local bool counting = false;
    thread_local std::size_t count = 0;
    thread_local std::size_t freeCount = 0;

    constexpr std::size_t largerOf (std::size_t a, std::size_t b) { return a > b ? a : b; }

    void* allocate (std::size_t size)
    {
        if (counting)
        {
            ++count;
            if (std::getenv ("ZV3_TRAP_ALLOCATION") != nullptr)
                __builtin_trap();
        }
        if (size == 0)
            size = 1;
        if (auto* p = std::malloc (size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (counting)
            ++count;
        void* p = nullptr;
        if (posix_memalign (&p, largerOf (sizeof (void*), (std::size_t) alignment), size == 0 ? 1 : size) != 0)
            throw std::bad_alloc();
        return p;
    }

    void release (void* p) noexcept
    {
        if (counting && p != nullptr)
            ++freeCount;
        std::free (p);
    }
}

AllocationCounter::ScopedCount::ScopedCount()   { count = 0; freeCount = 0; counting = true; }
AllocationCounter::ScopedCount::~ScopedCount()  { counting = false; }
std::size_t AllocationCounter::ScopedCount::allocations() const  { return count; }
std::size_t AllocationCounter::ScopedCount::deallocations() const  { return freeCount; }

void* operator new (std::size_t size)                                       { return allocate (size); }
void* operator new[] (std::size_t size)                                     { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept       { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept     { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                   { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                 { return allocateAligned (size, a); }
void operator delete (void* p) noexcept                                     { release (p); }
void operator delete[] (void* p) noexcept                                   { release (p); }
void operator delete (void* p, std::size_t) noexcept                        { release (p); }
void operator delete[] (void* p, std::size_t) noexcept                      { release (p); }
void operator delete (void* p, std::align_val_t) noexcept                   { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                 { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept      { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept    { release (p); }
