#pragma once

#include <juce_core/juce_core.h>

/** Writes a crash report to the error log when the process receives a fatal
    signal (SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS).

    The plug-in lives in the host's process, so the report must not take the
    host's own crash handling away: the handlers are installed with sigaction,
    the host's previous actions are kept, and after the report the signal is
    handed on to the previous handler (or to the default action, which ends the
    process with that signal).

    Process-wide and reference counted: the first CrashHandler installs the
    handlers and opens the log file in advance; the last one restores the previous
    actions and closes the file (the pipe each frame passes through on its way to
    the file is made once and kept until the library is unloaded). Inside the
    signal only async-signal-safe calls are made: "Zelvanto Crash!", a line of 19
    hyphens, up to 128 backtrace frames (one line each) and an empty line are
    written, every line ended by "\r\n", to the log file, or to standard error
    when the file could not be opened.
*/
class CrashHandler
{
public:
    explicit CrashHandler (const juce::File& logFile);
    ~CrashHandler();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrashHandler)
};
