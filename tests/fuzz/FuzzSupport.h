#pragma once

// What every fuzz target shares: a process-wide environment (temporary data
// folders, the framework initialised on this thread), a logger that keeps the
// lines an input produced, and the checks that end the run when an invariant
// breaks. Each target keeps its long-lived objects in function-local statics
// made after the environment, so they are taken apart before it at exit.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/TestEnvironment.h"

namespace zv3fuzz
{
    /** Ends the run the way a sanitizer does: a message and abort(), so libFuzzer
        saves the input and the regression runner's test fails. */
    [[noreturn]] inline void fail (const char* what, const juce::String& detail = {})
    {
        std::fprintf (stderr, "\nINVARIANT BROKEN: %s\n%s\n", what, detail.toRawUTF8());
        std::fflush (stderr);
        std::abort();
    }

    inline void check (bool condition, const char* what, const juce::String& detail = {})
    {
        if (! condition)
            fail (what, detail);
    }

    /** Collects log lines instead of writing them to the error log file, which
        would otherwise grow by a few lines for every input. */
    struct LogCapture  : public juce::Logger
    {
        void logMessage (const juce::String& message) override   { lines.add (message); }

        bool contains (const juce::String& text) const
        {
            for (auto& line : lines)
                if (line.contains (text))
                    return true;
            return false;
        }

        juce::String all() const   { return lines.joinIntoString ("\n"); }

        juce::StringArray lines;
    };

    /** Temporary HOME, configuration and factory folders (the factory data of the
        source tree copied in, as installed), then the framework. */
    class Environment
    {
    public:
        /** Made on first use and never taken apart: libFuzzer ends the process with
            exit(), and shutting the framework down from a static destructor would
            run after some of the framework's own statics are gone. For the same
            reason the targets keep their long-lived objects on the heap. Only the
            temporary folders are removed at exit. */
        static Environment& get()
        {
            static auto* environment = new Environment();
            made() = true;
            return *environment;
        }

        static bool& made()
        {
            static bool environmentMade = false;
            return environmentMade;
        }

        /** Makes `log` the current logger from now on (the error log the processor
            installs would otherwise take every line). */
        void captureLog()
        {
            if (juce::Logger::getCurrentLogger() != &log)
                juce::Logger::setCurrentLogger (&log);
            log.lines.clearQuick();
        }

        /** Gives the framework's message loop a moment: posted writes, timers and
            toasts that earlier inputs left behind are handled before the next one. */
        void pumpMessages()
        {
            auto* messageManager = juce::MessageManager::getInstance();
            std::atomic<bool> reached { false };
            juce::MessageManager::callAsync ([&reached] { reached = true; });

            for (int i = 0; i < 10000 && ! reached.load(); ++i)
                messageManager->runDispatchLoopUntil (0);
        }

        ScopedTestFolders folders;
        juce::ScopedJuceInitialiser_GUI juce;
        LogCapture log;

    private:
        Environment()
        {
            juce::File (ZV3_FUZZ_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (folders.factory);

            static std::string root;
            root = folders.root.getFullPathName().toStdString();
            std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (root, ignored); });
        }
    };

    /** The input as text, the way the preset reader turns a file into text: UTF-8
        when it is valid, else read as Windows-1252. (The framework's fromUTF8
        trusts its input: invalid UTF-8 makes a string that reads past its end.) */
    inline juce::String toText (const uint8_t* data, size_t size)
    {
        return juce::String::createStringFromData (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
    }

    /** True when every MIDI message is complete and no data byte has its top bit set. */
    inline bool hasOnlyValidDataBytes (const juce::MidiMessage& m, juce::String& why)
    {
        const auto* raw = m.getRawData();
        const auto size = m.getRawDataSize();

        if (size < 1 || raw[0] < 0x80)
        {
            why = "no status byte";
            return false;
        }

        if (raw[0] == 0xf0 || raw[0] == 0xff)
            return true;   // system exclusive and meta events carry their own lengths

        if (size != juce::MidiMessage::getMessageLengthFromFirstByte (raw[0]))
        {
            why = "length " + juce::String (size) + " for status " + juce::String::toHexString ((int) raw[0]);
            return false;
        }

        for (int i = 1; i < size; ++i)
        {
            if (raw[i] > 127)
            {
                why = "data byte " + juce::String ((int) raw[i]) + " in " + juce::String::toHexString (raw, size);
                return false;
            }
        }

        return true;
    }

    inline void checkMidiBuffer (const juce::MidiBuffer& midi, int numSamples, const char* where)
    {
        for (const auto metadata : midi)
        {
            juce::String why;
            check (hasOnlyValidDataBytes (metadata.getMessage(), why), where, why);
            check (metadata.samplePosition >= 0 && metadata.samplePosition < juce::jmax (1, numSamples),
                   where, "event at sample " + juce::String (metadata.samplePosition));
        }
    }

    inline void checkSequence (const juce::MidiMessageSequence& sequence, const char* where)
    {
        double previous = -std::numeric_limits<double>::infinity();

        for (int i = 0; i < sequence.getNumEvents(); ++i)
        {
            const auto& message = sequence.getEventPointer (i)->message;
            juce::String why;
            check (hasOnlyValidDataBytes (message, why), where, why);

            const auto time = message.getTimeStamp();
            check (std::isfinite (time), where, "time stamp is not finite");
            check (time >= previous, where, "events out of time order");
            previous = time;
        }
    }
}

/** Called by the regression runner when every input has run: the framework's
    own threads (the timer thread above all) are stopped, so none of them still
    uses a lock while the process's static objects are destroyed. The message
    manager stays for the targets' objects that are taken apart at exit. */
extern "C" inline __attribute__ ((used)) void zv3FuzzRegressionFinished()
{
    if (zv3fuzz::Environment::made())
        juce::DeletedAtShutdown::deleteAll();
}
