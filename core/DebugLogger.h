#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The file logger behind the error log.

    A plain juce::FileLogger without a size limit: the file is created when it is
    missing, the welcome block is appended, and every message is appended with
    "\r\n" and the file closed again (by an append of its own, which asks the
    system less). Nothing is written when the logger closes.

    Writers on other threads may still be inside logMessage() when the logger is
    uninstalled; the destructor waits for them to leave before the object goes.
*/
class DebugLogger : public juce::FileLogger
{
public:
    DebugLogger (const juce::File& file, const juce::String& welcomeMessage);
    ~DebugLogger() override;

    void logMessage (const juce::String& message) override;

private:
    void appendLine (const juce::String& message);

    std::atomic<int> writersInside { 0 };
    juce::CriticalSection writeLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugLogger)
};
