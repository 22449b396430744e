#include "DebugLogger.h"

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
    juce::FileLogger::logMessage (message);
    writersInside.fetch_sub (1, std::memory_order_acq_rel);
}
