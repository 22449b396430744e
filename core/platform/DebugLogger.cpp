#include "DebugLogger.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    void writeAll (int fd, const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        auto remaining = text.getNumBytesAsUTF8();

        while (remaining > 0)
        {
            const auto written = ::write (fd, bytes, remaining);
            if (written <= 0)
                break;

            bytes += written;
            remaining -= (size_t) written;
        }
    }

    int openToAppend (const juce::String& path)
    {
        return ::open (path.toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    }
}

DebugLogger::DebugLogger (const juce::File& file)
    : logFile (file)
{
}

DebugLogger::~DebugLogger()
{
    // Let a writer that picked this logger up just before it was uninstalled
    // finish its line before the object disappears under it.
    while (writersInside.load (std::memory_order_acquire) > 0)
        juce::Thread::yield();

    if (openFile >= 0)
        ::close (openFile);
}

int DebugLogger::openForAppending (const juce::File& file)
{
    // One open both creates the file and tells whether it can be appended to
    // (a folder in its place, or a read-only file or folder, refuses it).
    const auto path = file.getFullPathName();
    auto fd = openToAppend (path);

    if (fd < 0 && errno == ENOENT && file.getParentDirectory().createDirectory().wasOk())
        fd = openToAppend (path);

    return fd;
}

void DebugLogger::appendLine (int fd, const juce::String& message)
{
    writeAll (fd, message + juce::newLine);
}

void DebugLogger::logMessage (const juce::String& message)
{
    writersInside.fetch_add (1, std::memory_order_acq_rel);
    const auto line = message + juce::newLine;

    {
        // What the framework's logger writes, in append mode. The file stays open
        // between lines (opening and closing it for each line was most of what a
        // restore's log lines cost); a file that was deleted or replaced since is
        // noticed by its link count and opened afresh, so a user who removes the
        // log gets a new one with the next line.
        const juce::ScopedLock sl (writeLock);

        if (openFile >= 0)
        {
            struct stat info {};
            if (::fstat (openFile, &info) != 0 || info.st_nlink == 0)
            {
                ::close (openFile);
                openFile = -1;
            }
        }

        if (openFile < 0)
            openFile = openToAppend (logFile.getFullPathName());

        if (openFile >= 0)
            writeAll (openFile, line);
    }

    writersInside.fetch_sub (1, std::memory_order_acq_rel);
}
