#include "DebugLogger.h"

#include <fcntl.h>
#include <unistd.h>

DebugLogger::DebugLogger (const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger (file, welcomeMessage, -1) // -1: the log is never trimmed
{
}

DebugLogger::~DebugLogger()
{
    // Let a writer that picked this logger up just before it was uninstalled
    // finish its line before the object disappears under it.
    while (writersInside.load (std::memory_order_acquire) > 0)
        juce::Thread::yield();
}

void DebugLogger::logMessage (const juce::String& message)
{
    writersInside.fetch_add (1, std::memory_order_acq_rel);
    appendLine (message);
    writersInside.fetch_sub (1, std::memory_order_acq_rel);
}

void DebugLogger::appendLine (const juce::String& message)
{
    // What the framework's logger writes, opened and closed again for each
    // line as it does, but in append mode: it first asked whether the file
    // exists and where it ends, twice the system calls for every line of
    // every instance and restore.
    const auto line = message + juce::newLine;
    const auto* bytes = line.toRawUTF8();
    auto remaining = line.getNumBytesAsUTF8();

    const juce::ScopedLock sl (writeLock);
    const auto fd = ::open (getLogFile().getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    while (remaining > 0)
    {
        const auto written = ::write (fd, bytes, remaining);
        if (written <= 0)
            break;

        bytes += written;
        remaining -= (size_t) written;
    }

    ::close (fd);
}
