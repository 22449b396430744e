#pragma once

#include "ProductInfo.h"

#include <juce_core/juce_core.h>

class DebugLogger;

/** One plug-in instance's share of the process-wide error log.

    All instances in a process write through one DebugLogger on
    "ZV3 Error Log.txt" in the user data folder. The first ErrorLog creates it
    (and the file), every ErrorLog appends its own welcome block, and the last one
    to go uninstalls and deletes it, so destroying one instance never takes the log
    away from the others. The welcome block is written together with the header
    by install(), or by the destructor when install() never came.

    Construction, install() and destruction may run on different threads at once;
    they are serialised by one process-wide lock.

    When the file cannot be created or opened for appending, one line saying so
    goes to standard error, no logger is installed, and log lines keep going to
    standard error.
*/
class ErrorLog
{
public:
    static constexpr const char* logFileName = "ZV3 Error Log.txt";
    static constexpr const char* welcomeMessage = "Zelvanto 3 Error Log";
    static constexpr const char* versionText = ProductInfo::version;

    ErrorLog();
    ~ErrorLog();

    /** Makes the shared log the current juce::Logger (unless it already is) and
        writes this instance's header: machine, host, the plug-in format word
        ("LV2", "VST", "VST3") and the version. */
    void install (const juce::String& formatWord);

    /** The log file, whether or not it could be opened. */
    juce::File getLogFile() const;

    /** The three-line header message written by install(). */
    static juce::String createHeader (const juce::String& formatWord);

private:
    void writeWithWelcome (const juce::String& message);

    juce::File logFile;
    juce::String pendingWelcome;   // this instance's welcome block, written with its header
    int pendingFile = -1;          // the first instance's opening of the file, until then

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ErrorLog)
};
