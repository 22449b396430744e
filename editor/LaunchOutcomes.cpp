#include "LaunchOutcomes.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

LaunchOutcomes::LaunchOutcomes() = default;

LaunchOutcomes::~LaunchOutcomes()
{
    stopTimer();

    for (auto& w : watched)
        ::close (w.descriptor);
}

void LaunchOutcomes::watch (int descriptor, Failed onFailure)
{
    if (descriptor < 0)
        return;

    watched.push_back ({ descriptor, std::move (onFailure) });
    startTimer (intervalMs);
}

void LaunchOutcomes::checkNow()
{
    std::vector<Failed> failures;
    std::vector<int> codes;

    for (auto it = watched.begin(); it != watched.end();)
    {
        pollfd ready { it->descriptor, POLLIN, 0 };
        if (::poll (&ready, 1, 0) <= 0)
        {
            ++it;
            continue;
        }

        // One byte, the exit code; nothing at all when the process that waits
        // for the program was ended before it could say (nothing to report).
        unsigned char code = 0;
        ssize_t got;
        do
        {
            got = ::read (it->descriptor, &code, 1);
        } while (got < 0 && errno == EINTR);

        if (got < 0 && errno == EAGAIN)
        {
            ++it;
            continue;
        }

        if (got == 1 && code != 0)
        {
            failures.push_back (std::move (it->onFailure));
            codes.push_back ((int) code);
        }

        ::close (it->descriptor);
        it = watched.erase (it);
    }

    if (watched.empty())
        stopTimer();

    // Called after the list is settled: a callback may start another program.
    for (size_t i = 0; i < failures.size(); ++i)
        if (failures[i] != nullptr)
            failures[i] (codes[i]);
}

void LaunchOutcomes::timerCallback()
{
    checkNow();
}
