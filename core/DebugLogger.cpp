#include "DebugLogger.h"

#include <cerrno>
#include <fcntl.h>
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
        // What the framework's logger writes, opened and closed again for each
        // line as it does, but in append mode: it first asked whether the file
        // exists and where it ends, twice the system calls for every line of
        // every instance and restore.
        const juce::ScopedLock sl (writeLock);
        const auto fd = openToAppend (logFile.getFullPathName());

        if (fd >= 0)
        {
            writeAll (fd, line);
            ::close (fd);
        }
    }

    writersInside.fetch_sub (1, std::memory_order_acq_rel);
}
