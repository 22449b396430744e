#include "DesktopLauncher.h"

#include "core/platform/ArgumentVector.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

    /** What waits for a program whose outcome is wanted. */
    constexpr const char* waiterShell = "/bin/sh";

    // What follows runs between a fork and an exec (or _exit) in a copy of a
    // host that has other threads: system calls only, nothing that allocates or
    // takes a lock another thread may have held at the moment of the fork.

    /** Closes every descriptor from `first` on. */
    void closeDescriptorsFrom (int first) noexcept
    {
        if (::syscall (SYS_close_range, (unsigned int) first, ~0u, 0u) == 0)
            return;

        // A kernel before 5.9 has no close_range: close what /proc lists, read
        // with the bare system call into a buffer on the stack (opendir would
        // allocate). Closing an entry already read does not disturb the listing.
        const int folder = ::open ("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0)
        {
            alignas (8) char buffer[4096];
            long length;

            while ((length = ::syscall (SYS_getdents64, folder, buffer, sizeof (buffer))) > 0)
            {
                for (long offset = 0; offset < length;)
                {
                    // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name
                    unsigned short recordLength;
                    std::memcpy (&recordLength, buffer + offset + 16, sizeof (recordLength));
                    const char* name = buffer + offset + 19;
                    offset += recordLength;

                    int descriptor = 0;
                    bool number = *name != 0;
                    for (auto* c = name; *c != 0 && number; ++c)
                    {
                        number = *c >= '0' && *c <= '9' && descriptor < 100000000;
                        descriptor = descriptor * 10 + (*c - '0');
                    }

                    if (number && descriptor >= first && descriptor != folder)
                        ::close (descriptor);
                }
            }

            ::close (folder);
            if (length == 0)
                return;
        }

        // Without /proc either: every number up to the process's limit.
        rlimit limit {};
        const rlim_t cap = 1u << 20;
        const rlim_t last = ::getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < cap ? limit.rlim_cur : cap;
        for (rlim_t descriptor = (rlim_t) first; descriptor < last; ++descriptor)
            ::close ((int) descriptor);
    }

    /** Puts /dev/null on 0, 1 and 2, so no output goes to where the host's goes
        and nobody reading the host's output waits for this process. */
    void standardStreamsOnDevNull() noexcept
    {
        const int devNull = ::open ("/dev/null", O_RDWR);
        for (int stream : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        {
            if (devNull < 0)
                ::close (stream);
            else if (devNull != stream)
                ::dup2 (devNull, stream);
        }

        if (devNull > STDERR_FILENO)
            ::close (devNull);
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

    // The process that waits for the program, when its outcome is wanted: the
    // program's path and arguments go to the shell as its positional
    // parameters, never into its script.
    juce::StringArray waiterArguments { waiterShell, "-c",
                                        "\"$@\" 3>&-; s=$?; printf \"\\\\$(printf %o \"$s\")\" >&3",
                                        "zv3-wait", juce::String (program) };
    for (int i = 1; i < arguments.size(); ++i)
        waiterArguments.add (arguments[i]);
    ArgumentVector waiterArgv (waiterArguments);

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

            if (pipeEnds[1] < 0)
            {
                // None of the host's files, sockets or pipes go along.
                standardStreamsOnDevNull();
                closeDescriptorsFrom (3);
                ::execve (program.c_str(), argv.get(), environ);
                ::_exit (127);
            }

            // With an outcome wanted, the grandchild waits for the program and
            // writes its exit code down the pipe: the host never waits for the
            // program. It may wait long (a viewer that stays open), so it keeps
            // nothing of the host: 0-2 go to /dev/null, every other descriptor
            // but the pipe's end (on 3) is closed (the host's X connections,
            // sound devices, sockets, locks, the error log, the ends of pipes
            // others read), and it becomes a small shell, which drops the copy
            // of the host's memory and its shared mappings (a sound device's
            // pages, shared memory) that a forked copy would keep. The shell
            // runs the program with 3 closed and writes its exit status as one
            // byte; the file's path reaches the program as an argument only.
            constexpr int outcomeEnd = 3;
            if (pipeEnds[1] != outcomeEnd)
            {
                if (::dup2 (pipeEnds[1], outcomeEnd) < 0)
                    ::_exit (1);
            }
            ::fcntl (outcomeEnd, F_SETFD, 0);   // kept across the exec

            standardStreamsOnDevNull();
            closeDescriptorsFrom (outcomeEnd + 1);

            // Nor does the waiting keep the folder the host ran in (a mount
            // that could not be unmounted).
            if (::chdir ("/") != 0) {}

            // A host may ignore SIGCHLD or SIGPIPE; ignored signals stay
            // ignored across an exec, and the shell must see its child end.
            ::signal (SIGCHLD, SIG_DFL);
            ::signal (SIGPIPE, SIG_DFL);

            ::execve (waiterShell, waiterArgv.get(), environ);

            // Without a shell, nobody can tell how the program ended.
            unsigned char code = 127;
            while (::write (outcomeEnd, &code, 1) < 0 && errno == EINTR) {}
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
