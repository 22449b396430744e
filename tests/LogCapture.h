#pragma once

#include <juce_core/juce_core.h>

/** Collects the log lines written from any thread for the life of the object,
    as the current logger; the logger before it is current again afterwards. */
struct LogCapture  : public juce::Logger
{
    LogCapture()  : previous (juce::Logger::getCurrentLogger())  { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override                                       { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& m) override             { const juce::ScopedLock sl (lock); lines.add (m); }

    /** The lines so far, while other threads may still be writing. */
    juce::StringArray copyOfLines() const                        { const juce::ScopedLock sl (lock); return lines; }

    juce::Logger* previous;
    mutable juce::CriticalSection lock;
    juce::StringArray lines;
};
