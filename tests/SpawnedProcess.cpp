/*
 * Runs a helper program for the tests with posix_spawnp and sends its standard output, and
 * optionally its standard error, to a close-on-exec pipe or to /dev/null. It then drains that pipe
 * and polls for the child's end, both within one deadline. start fills child and outputEnd. finish
 * reads into text, reaps the child into code and clears both fields. killAndReap is the fallback
 * when the deadline passes or the object is destroyed.
 */
#include "SpawnedProcess.h"

#include "core/platform/ArgumentVector.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the child gets this process's environment as it is.
extern char** environ;

SpawnedProcess::~SpawnedProcess()
{
    // A child still running is killed and waited for before the read end closes, so no child
    // outlives the object.
    killAndReap();

    if (outputEnd >= 0)
        ::close (outputEnd);
}

bool SpawnedProcess::start (const juce::StringArray& arguments, Capture capture)
{
    // A second start while a child is tracked would overwrite its pid and pipe end.
    jassert (child < 0);

    if (arguments.isEmpty())
        return false;

    ArgumentVector argv (arguments);

    int pipeEnds[2] = { -1, -1 };
    // O_CLOEXEC keeps both pipe ends out of the child except the copies dup2 makes onto stdout and
    // stderr. When the child exits, the reader therefore sees end of file.
    if (capture != Capture::nothing && ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return false;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);

    if (capture == Capture::nothing)
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);

    // Standard error shares the pipe only for standardOutputAndError; for the other two modes it
    // goes to /dev/null.
    if (capture == Capture::standardOutputAndError)
        posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t started = -1;
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
    const auto result = ::posix_spawnp (&started, argv.get()[0], &actions, nullptr, argv.get(), environ);
    posix_spawn_file_actions_destroy (&actions);

    // The parent's write end must close whether or not the spawn worked; while it is open, reads
    // in finish never see end of file.
    if (pipeEnds[1] >= 0)
        ::close (pipeEnds[1]);

    if (result != 0)
    {
        if (pipeEnds[0] >= 0)
            ::close (pipeEnds[0]);
        return false;
    }

    child = started;
    outputEnd = pipeEnds[0];
    return true;
}

bool SpawnedProcess::finish (int maxMilliseconds, const std::function<void()>& whileWaiting)
{
    if (child < 0)
        return false;

    // A negative limit counts as zero, so the first look at timeLeft kills the child.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, maxMilliseconds);
    const auto timeLeft = [deadline]
    {
        const auto now = juce::Time::getMillisecondCounter();
        return now >= deadline ? 0 : (int) (deadline - now);
    };
    const auto betweenLooks = [&whileWaiting]
    {
        if (whileWaiting)
            whileWaiting();
    };

    // The output is read as it comes: a child filling the pipe would
    // otherwise wait for good for a reader.
    if (outputEnd >= 0)
    {
        juce::MemoryOutputStream received;
        char buffer[4096];

        for (;;)
        {
            if (timeLeft() == 0)
            {
                killAndReap();
                break;
            }

            pollfd readable { outputEnd, POLLIN, 0 };
            // Each wait is capped at 10 ms so whileWaiting still runs while the output is quiet;
            // with 25 ms left the waits are 10, 10 and then 5.
            const auto ready = ::poll (&readable, 1, juce::jmin (timeLeft(), 10));

            // An interrupted poll counts as a quiet look; any other poll error stops reading.
            if (ready < 0 && errno != EINTR)
                break;

            if (ready <= 0)
            {
                betweenLooks();
                continue;
            }

            // A return of 0 means every write end is closed, normally because the child has
            // exited.
            const auto got = ::read (outputEnd, buffer, sizeof (buffer));
            if (got > 0)
                received.write (buffer, (size_t) got);
            else if (got == 0 || errno != EINTR)
                break;
        }

        ::close (outputEnd);
        outputEnd = -1;
        // text keeps whatever arrived, even when the deadline cut the reading short.
        text = received.toString();
    }

    // The wait uses WNOHANG every 2 ms instead of blocking, so the deadline and whileWaiting still
    // apply after the output has closed.
    while (child >= 0)
    {
        int status = 0;
        const auto waited = ::waitpid (child, &status, WNOHANG);

        if (waited == child)
        {
            child = -1;
            // A child ended by a signal reports -1, the same as one killed here.
            code = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            return true;
        }

        if ((waited < 0 && errno != EINTR) || timeLeft() == 0)
            break;

        betweenLooks();
        ::usleep (2000);
    }

    killAndReap();
    return false;
}

void SpawnedProcess::killAndReap()
{
    if (child < 0)
        return;

    ::kill (child, SIGKILL);

    int status = 0;
    // The wait blocks and is retried only when interrupted.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }

    child = -1;
    code = -1;
}
