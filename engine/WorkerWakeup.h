#pragma once

#include <semaphore.h>

/** Wakes a worker thread from any thread, the audio thread included.

    Why not a juce::WaitableEvent: its signal() takes a mutex, which the audio
    thread must never wait on. A POSIX semaphore's post is lock-free (one atomic
    increment, and a futex wake only when the worker sleeps), so automation that
    lands inside the block callback can wake the worker without waiting.

    Posts are counted, so a wake-up that arrives while the worker is busy is not
    lost: the worker simply runs once more and finds nothing left to do.
*/
class WorkerWakeup
{
public:
    WorkerWakeup() noexcept;
    ~WorkerWakeup();

    /** Wakes the worker; never blocks, never allocates. */
    void post() noexcept;

    /** Sleeps until a post arrives or `milliseconds` have passed (negative:
        without limit). True when a post arrived. Worker side only. */
    bool wait (int milliseconds) noexcept;

private:
    sem_t semaphore;

    WorkerWakeup (const WorkerWakeup&) = delete;
    WorkerWakeup& operator= (const WorkerWakeup&) = delete;
};
