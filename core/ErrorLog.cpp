#include "ErrorLog.h"

#include "DataFolders.h"
#include "DebugLogger.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>
#include <memory>
#include <mutex>

namespace
{
    // The one log of this process and the number of ErrorLog objects sharing it.
    struct SharedLog
    {
        std::mutex lock;
        std::unique_ptr<DebugLogger> logger;
        int users = 0;
    };

    // Made once and never destroyed: a host that calls exit() with instances
    // alive destroys static objects while other threads may still log, and the
    // framework's current logger would be left pointing at a destroyed one.
    SharedLog& sharedLog()
    {
        static SharedLog* const log = new SharedLog();
        return *log;
    }

    // The framework's file logger drops every line silently when it cannot write,
    // so find out first whether the file can be created and appended to.
    bool canAppendTo (const juce::File& file)
    {
        if (file.isDirectory() || file.create().failed())
            return false;

        juce::FileOutputStream probe (file); // opens at the end; writes nothing
        return probe.openedOk();
    }

    // The same block the framework's file logger writes when it opens.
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
        shared.logger->logMessage (welcomeBlock());
        return;
    }

    if (! canAppendTo (logFile))
    {
        std::cerr << "Zelvanto 3: the error log could not be opened at \""
                  << logFile.getFullPathName() << "\"; log lines go to standard error." << std::endl;
        return;
    }

    shared.logger = std::make_unique<DebugLogger> (logFile, welcomeMessage);
}

ErrorLog::~ErrorLog()
{
    auto& shared = sharedLog();
    const std::lock_guard<std::mutex> guard (shared.lock);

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
    const auto header = createHeader (formatWord);

    if (shared.logger == nullptr)
    {
        juce::Logger::writeToLog (header);
        return;
    }

    if (juce::Logger::getCurrentLogger() != shared.logger.get())
        juce::Logger::setCurrentLogger (shared.logger.get());

    shared.logger->logMessage (header);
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
