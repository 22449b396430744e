#include "ErrorLog.h"

#include "DataFolders.h"
#include "DebugLogger.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace
{
    // The one log of this process and the number of ErrorLog objects sharing it.
    struct SharedLog
    {
        std::mutex lock;
        std::unique_ptr<DebugLogger> logger;
        int users = 0;

        // The header of each format word, made once: every instance writes one.
        std::map<juce::String, juce::String> headers;
    };

    // Made once and never destroyed: a host that calls exit() with instances
    // alive destroys static objects while other threads may still log, and the
    // framework's current logger would be left pointing at a destroyed one.
    SharedLog& sharedLog()
    {
        static SharedLog* const log = new SharedLog();
        return *log;
    }

    // The same block the framework's file logger writes when it opens (the line
    // ending that follows it is the log line's own).
    juce::String welcomeBlock()
    {
        juce::String text;
        text << juce::newLine
             << "**********************************************************" << juce::newLine
             << ErrorLog::welcomeMessage << juce::newLine
             << "Log started: " << juce::Time::getCurrentTime().toString (true, true) << juce::newLine;
        return text;
    }
}

ErrorLog::ErrorLog()
    : logFile (DataFolders::getUserDataFolder().getChildFile (logFileName))
{
    auto& shared = sharedLog();
    const std::lock_guard<std::mutex> guard (shared.lock);
    ++shared.users;

    if (shared.logger != nullptr)
    {
        logFile = shared.logger->getLogFile();
        pendingWelcome = welcomeBlock();
        return;
    }

    // The framework's file logger drops every line silently when it cannot write,
    // so find out first whether the file can be created and appended to; the
    // welcome block goes out through the same opening, with the header.
    const auto fd = DebugLogger::openForAppending (logFile);

    if (fd < 0)
    {
        std::cerr << "Zelvanto 3: the error log could not be opened at \""
                  << logFile.getFullPathName() << "\"; log lines go to standard error." << std::endl;
        return;
    }

    shared.logger = std::make_unique<DebugLogger> (logFile);
    pendingFile = fd;
    pendingWelcome = welcomeBlock();
}

ErrorLog::~ErrorLog()
{
    auto& shared = sharedLog();
    const std::lock_guard<std::mutex> guard (shared.lock);

    // An instance that never installed still leaves its welcome block.
    writeWithWelcome ({});

    if (--shared.users > 0 || shared.logger == nullptr)
        return;

    // Someone else's logger may have been installed over ours; leave it alone.
    if (juce::Logger::getCurrentLogger() == shared.logger.get())
        juce::Logger::setCurrentLogger (nullptr);

    shared.logger.reset();
}

void ErrorLog::install (const juce::String& formatWord)
{
    auto& shared = sharedLog();
    const std::lock_guard<std::mutex> guard (shared.lock);
    auto& header = shared.headers[formatWord];

    if (header.isEmpty())
        header = createHeader (formatWord);

    if (shared.logger == nullptr)
    {
        juce::Logger::writeToLog (header);
        return;
    }

    if (juce::Logger::getCurrentLogger() != shared.logger.get())
        juce::Logger::setCurrentLogger (shared.logger.get());

    writeWithWelcome (header);
}

void ErrorLog::writeWithWelcome (const juce::String& message)
{
    // Called with the shared lock held. The welcome block and the header are
    // two lines of the log written in one piece: one opening of the file per
    // instance instead of three.
    auto& shared = sharedLog();

    if (pendingWelcome.isNotEmpty())
    {
        const auto text = message.isEmpty() ? pendingWelcome : pendingWelcome + juce::newLine + message;
        pendingWelcome = {};

        if (pendingFile >= 0)
            DebugLogger::appendLine (pendingFile, text);
        else if (shared.logger != nullptr)
            shared.logger->logMessage (text);
    }
    else if (message.isNotEmpty() && shared.logger != nullptr)
    {
        shared.logger->logMessage (message);
    }

    if (pendingFile >= 0)
    {
        ::close (pendingFile);
        pendingFile = -1;
    }
}

juce::File ErrorLog::getLogFile() const
{
    return logFile;
}

juce::String ErrorLog::createHeader (const juce::String& formatWord)
{
    using juce::SystemStats;

    // The machine does not change while the host runs: read it (a parse of
    // /proc for the processor figures) once per process, not per instance.
    static const juce::String machineLine = []
    {
        juce::String line;
        line << SystemStats::getOperatingSystemName() << " - 64-Bit - "
             << SystemStats::getCpuVendor() << " " << SystemStats::getNumCpus() << " "
             << SystemStats::getCpuSpeedInMegahertz() << " - "
             << SystemStats::getMemorySizeInMegabytes();
        return line;
    }();

    // Nor does the host: working it out reads the executable's path each time.
    static const juce::String hostDescription = juce::PluginHostType().getHostDescription();

    juce::String header;
    header << machineLine
           << "\r\n"
           << hostDescription << " - " << formatWord << " - " << versionText
           << "\r\n"
           << "---";
    return header;
}
