/*
 * Wraps a process-private POSIX semaphore that starts at zero: post() adds one, and wait() takes
 * one, sleeping either without limit or until an absolute deadline.
 */
#include "WorkerWakeup.h"

#include <cerrno>
#include <ctime>

WorkerWakeup::WorkerWakeup() noexcept
{
    ::sem_init (&semaphore, 0, 0);
}

WorkerWakeup::~WorkerWakeup()
{
    ::sem_destroy (&semaphore);
}

void WorkerWakeup::post() noexcept
{
    ::sem_post (&semaphore);
}

bool WorkerWakeup::wait (int milliseconds) noexcept
{
    if (milliseconds < 0)
    {
        while (::sem_wait (&semaphore) != 0)
            if (errno != EINTR)
                return false;

        return true;
    }

    timespec deadline {};
    ::clock_gettime (CLOCK_REALTIME, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += (long) (milliseconds % 1000) * 1000000L;

    // Carry: 700 ms past the second plus a 500 ms wait gives 1.2e9 ns, stored as one more second
    // and 200 ms.
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }

    // A signal restarts the wait against the same absolute deadline, so it never lengthens the
    // wait.
    while (::sem_timedwait (&semaphore, &deadline) != 0)
        if (errno != EINTR)
            return false;

    return true;
}
