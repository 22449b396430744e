#include "DesktopLauncher.h"

#include "core/platform/ArgumentVector.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    /** The executable file `name` stands for: itself when it holds a '/', else the
        first match in $PATH. Empty when there is none. */
    std::string findProgram (const juce::String& name)
    {
        if (name.containsChar ('/'))
            return name.toStdString();

        const char* path = std::getenv ("PATH");
        const auto folders = juce::StringArray::fromTokens (path != nullptr && *path != 0 ? juce::String::fromUTF8 (path)
                                                                                         : juce::String ("/usr/local/bin:/usr/bin:/bin"),
                                                            ":", {});

        for (const auto& folder : folders)
        {
            if (folder.isEmpty())
                continue;

            const auto candidate = (folder + "/" + name).toStdString();
            struct stat info;
            if (::stat (candidate.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (candidate.c_str(), X_OK) == 0)
                return candidate;
        }

        return {};
    }
}

DesktopLauncher::Launcher& DesktopLauncher::currentLauncher()
{
    static Launcher launcher;
    return launcher;
}

void DesktopLauncher::setLauncher (Launcher launcher)
{
    currentLauncher() = std::move (launcher);
}

bool DesktopLauncher::launch (const juce::StringArray& arguments, int* outcome)
{
    if (outcome != nullptr)
        *outcome = -1;

    if (auto& launcher = currentLauncher())
        return launcher (arguments);

    return startDetached (arguments, outcome);
}

bool DesktopLauncher::isProgramAvailable()
{
    return ! findProgram (programName).empty();
}

bool DesktopLauncher::isRegularFile (const juce::File& file)
{
    struct stat info;
    return file.getFullPathName().isNotEmpty()
        && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
        && S_ISREG (info.st_mode);
}

bool DesktopLauncher::openFile (const juce::File& file, int* outcome)
{
    if (outcome != nullptr)
        *outcome = -1;

    // A full path begins with '/', so the program never takes it for an option.
    if (! isRegularFile (file))
        return false;

    return launch ({ programName, file.getFullPathName() }, outcome);
}

bool DesktopLauncher::revealFile (const juce::File& file, int* outcome)
{
    if (outcome != nullptr)
        *outcome = -1;

    if (! isRegularFile (file))
        return false;

    return launch ({ programName, file.getParentDirectory().getFullPathName() }, outcome);
}

bool DesktopLauncher::startDetached (const juce::StringArray& arguments, int* outcome)
{
    if (outcome != nullptr)
        *outcome = -1;

    if (arguments.isEmpty())
        return false;

    const auto program = findProgram (arguments[0]);
    if (program.empty())
        return false;

    // Everything the new process needs is made before the fork: between fork and
    // exec only async-signal-safe calls may run, as another thread of the host
    // may have held a lock at the moment of the fork.
    ArgumentVector argv (arguments);

    int pipeEnds[2] = { -1, -1 };
    if (outcome != nullptr && ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return false;

    const pid_t child = ::fork();

    if (child < 0)
    {
        for (auto end : pipeEnds)
            if (end >= 0)
                ::close (end);
        return false;
    }

    if (child == 0)
    {
        // The child only starts the grandchild and ends, so the program belongs to
        // init from then on and is never left as a zombie of the host.
        const pid_t grandchild = ::fork();

        if (grandchild == 0)
        {
            ::setsid();

            // With an outcome wanted, the grandchild starts the program in a
            // process of its own, waits for it and writes its exit code down
            // the pipe: the host never waits for the program.
            pid_t programProcess = 0;
            if (pipeEnds[1] >= 0)
            {
                ::close (pipeEnds[0]);
                ::signal (SIGPIPE, SIG_IGN);   // the window may have gone by then
                ::signal (SIGCHLD, SIG_DFL);   // a host may ignore it: the exit code is wanted
                programProcess = ::fork();
            }

            if (programProcess == 0)
            {
                const int devNull = ::open ("/dev/null", O_RDWR);
                if (devNull >= 0)
                {
                    ::dup2 (devNull, STDIN_FILENO);
                    ::dup2 (devNull, STDOUT_FILENO);
                    ::dup2 (devNull, STDERR_FILENO);
                }

                // None of the host's files, sockets or pipes go along, nor the
                // pipe of the outcome.
                ::close_range (3, ~0u, 0);

                ::execve (program.c_str(), argv.get(), environ);
                ::_exit (127);
            }

            unsigned char code = 127;
            if (programProcess > 0)
            {
                int status = 0;
                pid_t waited;
                do
                {
                    waited = ::waitpid (programProcess, &status, 0);
                } while (waited < 0 && errno == EINTR);

                code = waited < 0 ? 255 : WIFEXITED (status) ? (unsigned char) WEXITSTATUS (status) : 255;
            }

            while (::write (pipeEnds[1], &code, 1) < 0 && errno == EINTR) {}
            ::_exit (0);
        }

        ::_exit (grandchild < 0 ? 1 : 0);
    }

    if (pipeEnds[1] >= 0)
        ::close (pipeEnds[1]);

    int status = 0;
    pid_t waited;
    do
    {
        waited = ::waitpid (child, &status, 0);
    } while (waited < 0 && errno == EINTR);

    // A host that ignores SIGCHLD has the child reaped by the system: nothing to read.
    const auto started = waited < 0 ? errno == ECHILD
                                    : WIFEXITED (status) && WEXITSTATUS (status) == 0;

    if (pipeEnds[0] >= 0)
    {
        if (started)
            *outcome = pipeEnds[0];
        else
            ::close (pipeEnds[0]);
    }

    return started;
}
