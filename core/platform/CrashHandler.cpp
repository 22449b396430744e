#include "CrashHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    constexpr int handledSignals[] = { SIGFPE, SIGILL, SIGSEGV, SIGBUS, SIGABRT, SIGSYS };
    constexpr int numHandledSignals = (int) (sizeof (handledSignals) / sizeof (handledSignals[0]));
    constexpr int maxFrames = 128;

    std::mutex installLock;
    int numUsers = 0;

    // Written only while no handler of ours is installed; read inside the handler.
    struct sigaction previousActions[numHandledSignals];

    std::atomic<int> reportFile { -1 };

    // backtrace_symbols_fd() ends each frame with "\n"; the frame goes through this
    // pipe first so that the log gets "\r\n" like every other line in it.
    std::atomic<int> framePipeRead { -1 };
    std::atomic<int> framePipeWrite { -1 };

    // The first crashing thread writes the report; others wait for it a moment so
    // that the process does not end half-way through the report.
    std::atomic<long> reportingThread { 0 };
    std::atomic<bool> reportFinished { false };

    //==============================================================================
    // Everything from here to the handler runs inside the signal: async-signal-safe
    // calls only, no allocation, no locks.

    size_t textLength (const char* text) noexcept
    {
        size_t n = 0;
        while (text[n] != 0)
            ++n;
        return n;
    }

    void writeAll (int fd, const char* data, size_t size) noexcept
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            data += written;
            size -= (size_t) written;
        }
    }

    void writeText (int fd, const char* text) noexcept
    {
        writeAll (fd, text, textLength (text));
    }

    // Copies what is in the frame pipe to fd, turning each "\n" into "\r\n".
    void copyFrameText (int pipeRead, int fd) noexcept
    {
        char buffer[256];

        for (;;)
        {
            const auto got = ::read (pipeRead, buffer, sizeof (buffer));

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return;

            size_t start = 0;

            for (size_t i = 0; i < (size_t) got; ++i)
            {
                if (buffer[i] == '\n')
                {
                    writeAll (fd, buffer + start, i - start);
                    writeAll (fd, "\r\n", 2);
                    start = i + 1;
                }
            }

            writeAll (fd, buffer + start, (size_t) got - start);
        }
    }

    void writeReport() noexcept
    {
        auto fd = reportFile.load();

        if (fd < 0)
            fd = STDERR_FILENO;

        writeText (fd, "Zelvanto Crash!\r\n");
        writeText (fd, "-------------------\r\n");

        void* frames[maxFrames];
        const int numFrames = ::backtrace (frames, maxFrames);
        const int pipeRead = framePipeRead.load();
        const int pipeWrite = framePipeWrite.load();

        for (int i = 0; i < numFrames; ++i)
        {
            if (pipeRead >= 0 && pipeWrite >= 0)
            {
                ::backtrace_symbols_fd (frames + i, 1, pipeWrite);
                copyFrameText (pipeRead, fd);
            }
            else
            {
                ::backtrace_symbols_fd (frames + i, 1, fd);
            }
        }

        writeText (fd, "\r\n");
    }

    void waitForReport() noexcept
    {
        const timespec pause { 0, 10 * 1000 * 1000 };

        for (int i = 0; i < 300 && ! reportFinished.load(); ++i)
            ::nanosleep (&pause, nullptr);
    }

    int indexOfSignal (int signalNumber) noexcept
    {
        for (int i = 0; i < numHandledSignals; ++i)
            if (handledSignals[i] == signalNumber)
                return i;

        return -1;
    }

    // Puts the action that was there before us back in place and lets it deal with
    // the signal as if we had never been installed.
    void handOn (int signalNumber, siginfo_t* info, void* context) noexcept
    {
        const int index = indexOfSignal (signalNumber);

        if (index < 0)
            return;

        const struct sigaction previous = previousActions[index];
        ::sigaction (signalNumber, &previous, nullptr);

        if ((previous.sa_flags & SA_SIGINFO) != 0)
        {
            if (previous.sa_sigaction != nullptr)
            {
                ::pthread_sigmask (SIG_BLOCK, &previous.sa_mask, nullptr);
                previous.sa_sigaction (signalNumber, info, context);
            }
            return;
        }

        if (previous.sa_handler == SIG_IGN)
            return;

        if (previous.sa_handler == SIG_DFL)
        {
            // The signal is blocked while we are in its handler, so this stays
            // pending and ends the process with the default action on return.
            ::raise (signalNumber);
            return;
        }

        ::pthread_sigmask (SIG_BLOCK, &previous.sa_mask, nullptr);
        previous.sa_handler (signalNumber);
    }

    void onFatalSignal (int signalNumber, siginfo_t* info, void* context)
    {
        const int savedErrno = errno;
        const long self = (long) ::syscall (SYS_gettid);
        long nobody = 0;

        if (reportingThread.compare_exchange_strong (nobody, self))
        {
            writeReport();
            reportFinished.store (true);
        }
        else if (nobody != self)
        {
            waitForReport();
        }

        handOn (signalNumber, info, context);
        errno = savedErrno;
    }

    //==============================================================================
    bool isOurs (const struct sigaction& action) noexcept
    {
        return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onFatalSignal;
    }

    void closeDescriptor (std::atomic<int>& fd)
    {
        const int old = fd.exchange (-1);

        if (old >= 0)
            ::close (old);
    }

    void install (const juce::File& logFile)
    {
        // backtrace() loads its unwinder on first use, which allocates: do that now,
        // not inside a signal.
        void* frame[1];
        ::backtrace (frame, 1);

        reportFile.store (::open (logFile.getFullPathName().toRawUTF8(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));

        // The pipe is made once and kept while the library is loaded: a host that
        // creates and deletes instances one after another would otherwise make
        // and close it every time.
        int pipeEnds[2];

        if (framePipeRead.load() < 0 && ::pipe2 (pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0)
        {
            framePipeRead.store (pipeEnds[0]);
            framePipeWrite.store (pipeEnds[1]);
        }

        reportingThread.store (0);
        reportFinished.store (false);

        struct sigaction action {};
        action.sa_sigaction = onFatalSignal;
        sigemptyset (&action.sa_mask);
        // No SA_RESTART; SA_ONSTACK lets a stack overflow be reported on a thread
        // that has an alternate signal stack.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;

        // One call per signal puts ours in place and hands back what was there.
        for (int i = 0; i < numHandledSignals; ++i)
            ::sigaction (handledSignals[i], &action, &previousActions[i]);
    }

    void uninstall()
    {
        for (int i = 0; i < numHandledSignals; ++i)
        {
            // One call puts the previous action back and tells what was there;
            // a handler installed over ours (which may hand on to us) goes back
            // in place at once.
            struct sigaction current {};
            ::sigaction (handledSignals[i], &previousActions[i], &current);

            if (! isOurs (current))
                ::sigaction (handledSignals[i], &current, nullptr);
        }

        closeDescriptor (reportFile);
    }

    // Closes the frame pipe when the library is unloaded (or the process ends);
    // a report after that writes its frames straight to the file.
    struct FramePipeCloser
    {
        ~FramePipeCloser()
        {
            closeDescriptor (framePipeWrite);
            closeDescriptor (framePipeRead);
        }
    } framePipeCloser;
}

CrashHandler::CrashHandler (const juce::File& logFile)
{
    const std::lock_guard<std::mutex> guard (installLock);

    if (numUsers++ == 0)
        install (logFile);
}

CrashHandler::~CrashHandler()
{
    const std::lock_guard<std::mutex> guard (installLock);

    if (--numUsers == 0)
        uninstall();
}
