#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The file logger behind the error log.

    Writes what the framework's file logger writes, without a size limit: every
    message is appended with "\r\n". The file is kept open between messages
    and opened again once it has been deleted or replaced. The file is created when it is
    missing; nothing is written when the logger is made or closes (the error
    log writes its welcome block itself).

    Writers on other threads may still be inside logMessage() when the logger is
    uninstalled; the destructor waits for them to leave before the object goes.
*/
class DebugLogger : public juce::Logger
{
public:
    explicit DebugLogger (const juce::File& file);
    ~DebugLogger() override;

    void logMessage (const juce::String& message) override;

    const juce::File& getLogFile() const noexcept   { return logFile; }

    /** Opens `file` for appending, creating it and any missing folders above it;
        a descriptor to close, or -1 when the file cannot be appended to. */
    static int openForAppending (const juce::File& file);

    /** Writes `message` and "\r\n" to `fd` in one piece. */
    static void appendLine (int fd, const juce::String& message);

private:
    const juce::File logFile;
    std::atomic<int> writersInside { 0 };
    juce::CriticalSection writeLock;
    int openFile = -1;   // guarded by writeLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugLogger)
};
