#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <link.h>
#include <unwind.h>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <malloc.h>
#include <new>
#include <pthread.h>

// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    extern const char __start_zv3counter, __stop_zv3counter;
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
}

namespace
{
    // Initial-exec: reading these never allocates, which matters inside malloc.
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool counting = false;
    __attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t allocationCount = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t allocatedBytes = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t freeCount = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t waitCount = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t lockCount = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t randCount = 0;
    __attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t frameworkLockCount = 0;

    // ZV3_TRAP_ALLOCATION=1 stops at any allocation, free or wait, =wait only
    // at lock waits, =lock only at locks taken or tried and at rand().
    bool trapping (bool isWait = false)
    {
        static const char* const trap = std::getenv ("ZV3_TRAP_ALLOCATION");
        return trap != nullptr && std::strcmp (trap, "lock") != 0 && (isWait || std::strcmp (trap, "wait") != 0);
    }

    bool trappingLocks()
    {
        static const char* const trap = std::getenv ("ZV3_TRAP_ALLOCATION");
        return trap != nullptr && std::strcmp (trap, "lock") == 0;
    }

    //==============================================================================
    // Attribution: the address ranges of the binary whose work is counted, and
    // of this executable (the host's side). Written before counting starts.
    struct Range { std::uintptr_t start = 0, end = 0; };
    constexpr int maxRanges = 16;
    Range targetRanges[maxRanges], hostRanges[maxRanges];
    std::atomic<int> numTargetRanges { 0 }, numHostRanges { 0 };
    std::atomic<bool> attributing { false };
    constexpr int maxFrameworkRanges = 16;
    Range frameworkRanges[maxFrameworkRanges];
    std::atomic<int> numFrameworkRanges { 0 };
    __attribute__ ((tls_model ("initial-exec"))) thread_local bool walking = false;

    bool inRanges (const Range* ranges, int count, std::uintptr_t address)
    {
        for (int i = 0; i < count; ++i)
            if (ranges[i].start <= address && address < ranges[i].end)
                return true;
        return false;
    }

    struct Walk
    {
        int verdict = 0;   // 1: the target binary's own doing, 2: its framework's locking
                           // (see setFrameworkLockers), -1: the host's, 0: not decided
        int depth = 0;
    };

    // The replacements below live in a section of their own, so a stack walk
    // can tell the counter's frames from the host's.
    #define ZV3_COUNTER_CODE __attribute__ ((section ("zv3counter"), noinline))
    const std::uintptr_t counterCodeStart = (std::uintptr_t) &__start_zv3counter;
    const std::uintptr_t counterCodeEnd = (std::uintptr_t) &__stop_zv3counter;

    _Unwind_Reason_Code visitFrame (_Unwind_Context* context, void* argument)
    {
        auto& walk = *static_cast<Walk*> (argument);
        const auto ip = (std::uintptr_t) _Unwind_GetIP (context);

        if (++walk.depth > 64)
            return _URC_END_OF_STACK;

        if (inRanges (targetRanges, numTargetRanges.load(), ip))
        {
            // A return address points just past its call.
            walk.verdict = inRanges (frameworkRanges, numFrameworkRanges.load(), ip - 1) ? 2 : 1;
            return _URC_END_OF_STACK;
        }

        // The counter's own frames are in this executable too: skip them.
        if (! (counterCodeStart <= ip && ip < counterCodeEnd) && inRanges (hostRanges, numHostRanges.load(), ip))
        {
            walk.verdict = -1;
            return _URC_END_OF_STACK;
        }

        return _URC_NO_REASON;
    }

    /** Who does what is happening now on this thread: 1 the counted binary
        (everything, when not attributing), 2 its framework's locking, else 0. */
    ZV3_COUNTER_CODE int attribution()
    {
        if (! attributing.load())
            return 1;

        if (walking)
            return 0;

        walking = true;
        Walk walk;
        _Unwind_Backtrace (visitFrame, &walk);
        walking = false;
        return walk.verdict > 0 ? walk.verdict : 0;
    }

    /** Whether what is happening now on this thread counts. */
    ZV3_COUNTER_CODE bool attributedToTarget()
    {
        return attribution() != 0;
    }

    void collectRanges (const void* address, Range* ranges, std::atomic<int>& count)
    {
        struct Search { std::uintptr_t address; Range* ranges; int found = 0; };
        Search search { (std::uintptr_t) address, ranges };

        dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            int matched = 0;
            Range local[maxRanges];

            for (int i = 0; i < info->dlpi_phnum && matched < maxRanges; ++i)
            {
                const auto& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD)
                    continue;

                const auto start = (std::uintptr_t) (info->dlpi_addr + header.p_vaddr);
                local[matched++] = { start, start + header.p_memsz };
            }

            if (! inRanges (local, matched, s.address))
                return 0;

            for (int i = 0; i < matched; ++i)
                s.ranges[i] = local[i];
            s.found = matched;
            return 1;
        }, &search);

        count = search.found;
    }

    //==============================================================================
    // Called only by the replacements below, which a sanitizer build leaves out;
    // kept there all the same, since the counter's section they fill must exist
    // for its bounds (counterCodeStart, counterCodeEnd) to link.
    __attribute__ ((used)) ZV3_COUNTER_CODE void noteAllocation (std::size_t bytes)
    {
        if (counting && attributedToTarget())
        {
            ++allocationCount;
            allocatedBytes += bytes;
            if (trapping())
                __builtin_trap();
        }
    }

    __attribute__ ((used)) ZV3_COUNTER_CODE void noteFree (void* p)
    {
        if (counting && p != nullptr && attributedToTarget())
        {
            ++freeCount;
            if (trapping())
                __builtin_trap();
        }
    }

    using LockFunction = int (*) (pthread_mutex_t*);
    using RandFunction = int (*)();
    using RandomFunction = long (*)();

    // Looked up once, before any test counts (see the initialiser below).
    LockFunction realMutexLock()
    {
        static const auto real = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return real;
    }

    LockFunction realMutexTryLock()
    {
        static const auto real = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        return real;
    }

    RandFunction realRand()
    {
        static const auto real = reinterpret_cast<RandFunction> (dlsym (RTLD_NEXT, "rand"));
        return real;
    }

    RandomFunction realRandom()
    {
        static const auto real = reinterpret_cast<RandomFunction> (dlsym (RTLD_NEXT, "random"));
        return real;
    }

    const struct ResolveEarly
    {
        ResolveEarly() { realMutexLock(); realMutexTryLock(); realRand(); realRandom(); trapping(); trappingLocks(); }
    } resolveEarly;

    // Every lock taken or tried, free or not: each one is a call that can wait
    // (or, tried, fail) as soon as another thread holds the mutex. And rand(),
    // whose generator sits behind a process-wide lock of its own.
    __attribute__ ((used)) ZV3_COUNTER_CODE void noteCall (std::size_t& count)
    {
        if (! counting)
            return;

        const auto by = attribution();
        if (by == 2 && &count == &lockCount)
        {
            ++frameworkLockCount;
        }
        else if (by != 0)
        {
            ++count;
            if (trappingLocks())
                __builtin_trap();
        }
    }
}

void AllocationCounter::countOnlyInside (const void* anyAddressInIt)
{
    static const int hostMarker = 0;
    collectRanges (&hostMarker, hostRanges, numHostRanges);
    collectRanges (anyAddressInIt, targetRanges, numTargetRanges);
    attributing = numTargetRanges.load() > 0;

    // The unwinder sets itself up on its first use, which may allocate.
    Walk warmUp;
    _Unwind_Backtrace (visitFrame, &warmUp);
}

bool AllocationCounter::isAvailable()
{
   #if ZV3_ALLOCATION_COUNTER_OFF
    return false;
   #else
    return true;
   #endif
}

void AllocationCounter::countEverything()
{
    attributing = false;
    numFrameworkRanges = 0;
}

void AllocationCounter::setFrameworkLockers (const void* const* starts, const std::size_t* sizes, int count)
{
    const auto n = count < maxFrameworkRanges ? count : maxFrameworkRanges;
    for (int i = 0; i < n; ++i)
        frameworkRanges[i] = { (std::uintptr_t) starts[i], (std::uintptr_t) starts[i] + sizes[i] };
    numFrameworkRanges = n;
}

AllocationCounter::ScopedCount::ScopedCount()   { allocationCount = allocatedBytes = freeCount = waitCount = lockCount = randCount = frameworkLockCount = 0; counting = true; }
AllocationCounter::ScopedCount::~ScopedCount()  { counting = false; }
std::size_t AllocationCounter::ScopedCount::allocations() const  { return allocationCount; }
std::size_t AllocationCounter::ScopedCount::bytesAllocated() const { return allocatedBytes; }
std::size_t AllocationCounter::ScopedCount::deallocations() const { return freeCount; }
std::size_t AllocationCounter::ScopedCount::lockWaits() const    { return waitCount; }
std::size_t AllocationCounter::ScopedCount::locks() const        { return lockCount; }
std::size_t AllocationCounter::ScopedCount::randCalls() const    { return randCount; }
std::size_t AllocationCounter::ScopedCount::frameworkLocks() const { return frameworkLockCount; }

// Under a sanitizer its own allocator must see every allocation: the counter
// steps aside and counts nothing (isAvailable() says so).
#if ! ZV3_ALLOCATION_COUNTER_OFF
extern "C"
{
    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE void* malloc (size_t size)
    {
        noteAllocation (size);
        return __libc_malloc (size);
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE void* calloc (size_t count, size_t size)
    {
        noteAllocation (count * size);
        return __libc_calloc (count, size);
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE void* realloc (void* p, size_t size)
    {
        noteAllocation (size);
        return __libc_realloc (p, size);
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE void free (void* p)
    {
        noteFree (p);
        __libc_free (p);
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE void* memalign (size_t alignment, size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE void* aligned_alloc (size_t alignment, size_t size)
    {
        noteAllocation (size);
        return __libc_memalign (alignment, size);
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE int posix_memalign (void** result, size_t alignment, size_t size)
    {
        noteAllocation (size);
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        *result = __libc_memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (counting)
        {
            noteCall (lockCount);

            const auto tried = realMutexTryLock() (mutex);
            if (tried == 0)
                return 0;

            if (tried == EBUSY && attributedToTarget())
            {
                ++waitCount;
                if (trapping (true))
                    __builtin_trap();
            }
        }

        return realMutexLock() (mutex);
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        if (counting)
            noteCall (lockCount);

        return realMutexTryLock() (mutex);
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE int rand()
    {
        if (counting)
            noteCall (randCount);

        return realRand()();
    }

    __attribute__ ((visibility ("default"))) ZV3_COUNTER_CODE long random()
    {
        if (counting)
            noteCall (randCount);

        return realRandom()();
    }
}

// operator new ends in malloc, so it is counted there; these only keep the
// size-0 and failure rules of the standard.
namespace
{
    ZV3_COUNTER_CODE void* allocate (std::size_t size)
    {
        if (auto* p = malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    ZV3_COUNTER_CODE void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        const auto align = (std::size_t) alignment < sizeof (void*) ? sizeof (void*) : (std::size_t) alignment;
        void* p = nullptr;
        if (posix_memalign (&p, align, size == 0 ? 1 : size) != 0)
            throw std::bad_alloc();
        return p;
    }
}

ZV3_COUNTER_CODE void* operator new (std::size_t size)                                       { return allocate (size); }
ZV3_COUNTER_CODE void* operator new[] (std::size_t size)                                     { return allocate (size); }
ZV3_COUNTER_CODE void* operator new (std::size_t size, const std::nothrow_t&) noexcept       { try { return allocate (size); } catch (...) { return nullptr; } }
ZV3_COUNTER_CODE void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept     { try { return allocate (size); } catch (...) { return nullptr; } }
ZV3_COUNTER_CODE void* operator new (std::size_t size, std::align_val_t a)                   { return allocateAligned (size, a); }
ZV3_COUNTER_CODE void* operator new[] (std::size_t size, std::align_val_t a)                 { return allocateAligned (size, a); }
ZV3_COUNTER_CODE void operator delete (void* p) noexcept                                     { free (p); }
ZV3_COUNTER_CODE void operator delete[] (void* p) noexcept                                   { free (p); }
ZV3_COUNTER_CODE void operator delete (void* p, std::size_t) noexcept                        { free (p); }
ZV3_COUNTER_CODE void operator delete[] (void* p, std::size_t) noexcept                      { free (p); }
ZV3_COUNTER_CODE void operator delete (void* p, std::align_val_t) noexcept                   { free (p); }
ZV3_COUNTER_CODE void operator delete[] (void* p, std::align_val_t) noexcept                 { free (p); }
ZV3_COUNTER_CODE void operator delete (void* p, std::size_t, std::align_val_t) noexcept      { free (p); }
ZV3_COUNTER_CODE void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept    { free (p); }
#endif
