#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/** The signals a crash ends a process with. */
constexpr int fatalSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };

/** Runs body in a forked child and returns its wait status (the child exits
    with 0 when body returns). The child starts with the default action for the
    fatal signals and writes no core file. */
inline int runInChild (const std::function<void()>& body)
{
    const pid_t child = ::fork();

    if (child == 0)
    {
        const rlimit noCore { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCore);

        for (const int s : fatalSignals)
            ::signal (s, SIG_DFL);

        body();
        ::_exit (0);
    }

    int status = 0;

    // A hung child would hang the suite: give up on it after a generous while.
    for (int i = 0; i < 6000; ++i)
    {
        if (::waitpid (child, &status, WNOHANG) == child)
            return status;

        ::usleep (10000);
    }

    ::kill (child, SIGKILL);
    ::waitpid (child, &status, 0);
    ADD_FAILURE() << "the child did not end";
    return status;
}
