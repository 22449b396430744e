#pragma once

#include <juce_core/juce_core.h>
#include <array>
#include <atomic>

/** A flag that is raised for the threads that raised it and for no other.

    Why: a restore marks the parameter changes it makes itself as "restored, not
    edited" (no generation starts, no legato limit drags the other), while the
    audio thread may deliver a user's automation at the same moment; that must
    still count as an edit. Hosts may also restore on two threads at once (their
    own, and the message thread finishing an earlier restore).

    Lock-free and allocation-free on every side: a few slots of thread ids,
    claimed by compare-and-swap. isRaisedOnThisThread() may run on the audio
    thread. When every slot is taken, a further raise counts for all threads
    until it is lowered, which errs on the side of the restore.
*/
class ThreadScopedFlag
{
public:
    class ScopedRaise
    {
    public:
        explicit ScopedRaise (ThreadScopedFlag& f) noexcept  : flag (f), slot (f.raise()) {}
        ~ScopedRaise() noexcept                               { flag.lower (slot); }

    private:
        ThreadScopedFlag& flag;
        int slot;

        JUCE_DECLARE_NON_COPYABLE (ScopedRaise)
    };

    bool isRaisedOnThisThread() const noexcept
    {
        if (overflow.load() > 0)
            return true;

        const auto self = juce::Thread::getCurrentThreadId();

        for (auto& owner : owners)
            if (owner.load() == self)
                return true;

        return false;
    }

private:
    static constexpr int numSlots = 8;

    int raise() noexcept
    {
        const auto self = juce::Thread::getCurrentThreadId();

        for (int i = 0; i < numSlots; ++i)
        {
            juce::Thread::ThreadID expected = nullptr;
            if (owners[(size_t) i].compare_exchange_strong (expected, self))
                return i;
        }

        ++overflow;
        return -1;
    }

    void lower (int slot) noexcept
    {
        if (slot < 0)
            --overflow;
        else
            owners[(size_t) slot].store (nullptr);
    }

    std::array<std::atomic<juce::Thread::ThreadID>, numSlots> owners {};
    std::atomic<int> overflow { 0 };
};
