#pragma once

#include <juce_core/juce_core.h>

#include <functional>

#include <sys/types.h>

/** A program the tests start: nm, valgrind, Python, xdotool.

    Started with posix_spawn, which runs nothing of ours between the fork and
    the exec. A forked child that allocates before its exec (as the framework's
    ChildProcess does) can hang for good in a program with other threads under
    the sanitizers' allocator, spinning on a lock another thread held at the
    fork. Such a child outlives the test program that started it.

    Every wait is bounded; a child that overruns it, or that is still running
    when this object goes, is killed and reaped. */
class SpawnedProcess
{
public:
    /** Where the child's output goes; what is not captured goes to /dev/null. */
    enum class Capture
    {
        nothing,
        standardOutput,
        standardOutputAndError
    };

    SpawnedProcess() = default;
    ~SpawnedProcess();

    SpawnedProcess (const SpawnedProcess&) = delete;
    SpawnedProcess& operator= (const SpawnedProcess&) = delete;

    /** Starts arguments[0], found on the PATH, with the rest as its arguments
        and this process's environment. False when it could not be started. */
    bool start (const juce::StringArray& arguments, Capture capture);

    /** Reads the child's output until it closes it, then waits for it to end,
        both within maxMilliseconds; whileWaiting runs between looks (a test
        driving a window runs its message loop there). True when the child
        ended in time; otherwise it is killed. */
    bool finish (int maxMilliseconds, const std::function<void()>& whileWaiting = {});

    /** What the child wrote to what was captured, once finished. */
    const juce::String& output() const { return text; }

    /** The child's exit code, or -1 when it did not exit on its own. */
    int exitCode() const { return code; }

private:
    void killAndReap();

    pid_t child = -1;
    int outputEnd = -1;
    juce::String text;
    int code = -1;
};
