/*
 * Runs a VST2 plug-in scan on its own thread, filling the given known-plug-in list and publishing
 * a progress text. startScan stores the custom folder under startLock and starts the thread. run
 * reads that folder once, builds the search path, and lets the framework's directory scanner open
 * one file per step. After each step it rewrites the status under statusLock. stopScan only
 * signals and waits, so a scan ends between two files.
 */
#include "PluginScanner.h"

#include <cstdlib>

PluginScanner::PluginScanner (juce::KnownPluginList& listToFill, const juce::File& deadMansPedal)
    : juce::Thread ("Scanner"),
      knownPluginList (listToFill),
      deadMansPedalFile (deadMansPedal)
{
}

PluginScanner::~PluginScanner()
{
    // The thread uses this object's members, so it must have finished before they are destroyed.
    stopScan();
}

bool PluginScanner::startScan (const juce::File& customFolder)
{
    // Holding the lock across the running check and the write keeps two concurrent calls from both
    // starting, and keeps run from reading a half-written folder.
    const juce::ScopedLock sl (startLock);

    if (isThreadRunning())
        return false;

    customPluginFolder = customFolder;
    return startThread();
}

void PluginScanner::stopScan()
{
    signalThreadShouldExit();

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        // The scan may be waiting for this thread to create the plug-in it opens.
        while (isThreadRunning())
            messageManager->runDispatchLoopUntil (5);
    }
    else
    {
        // A timeout of -1 waits with no limit.
        waitForThreadToExit (-1);
    }
}

juce::String PluginScanner::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}

juce::String PluginScanner::displayName (const juce::String& path)
{
    // For example, "/usr/lib/vst/Name.so" gives "Name.so".
    return path.fromLastOccurrenceOf ("/", false, false);
}

juce::FileSearchPath PluginScanner::buildSearchPath (const juce::File& customFolder)
{
    juce::FileSearchPath path;

    if (customFolder != juce::File())
        path.add (customFolder);

    if (const auto* variable = std::getenv ("VST_PATH"))
    {
        // Empty and relative entries are dropped: "x::/opt/vst" adds only /opt/vst.
        for (const auto& entry : juce::StringArray::fromTokens (juce::String::fromUTF8 (variable), ":", {}))
            if (entry.isNotEmpty() && juce::File::isAbsolutePath (entry))
                path.add (juce::File (entry));
    }
    else
    {
        path.add (juce::File ("/usr/lib/vst"));
        path.add (juce::File ("/usr/local/lib/vst"));
        path.add (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst"));
    }

    return path;
}

void PluginScanner::setStatus (const juce::String& text)
{
    const juce::ScopedLock sl (statusLock);
    statusText = text;
    sendChangeMessage();

    if (onStatusText != nullptr)
        onStatusText (text);
}

void PluginScanner::run()
{
    juce::File folder;
    {
        const juce::ScopedLock sl (startLock);
        folder = customPluginFolder;
    }

    setStatus ("0% - Scanning:");

    // The file is written before and after every plug-in opened.
    deadMansPedalFile.getParentDirectory().createDirectory();

    // A format of its own: the scan shares nothing with the hosted instrument.
    juce::VSTPluginFormat format;
    // The true asks for folders to be searched recursively.
    juce::PluginDirectoryScanner scanner (knownPluginList, format, buildSearchPath (folder), true,
                                          deadMansPedalFile, false);

    juce::Logger::writeToLog ("\nStarting scan of plugins... ");
    juce::Logger::writeToLog ("Scanning: " + displayName (scanner.getNextPluginFileThatWillBeScanned()));

    bool stopped = false;

    for (;;)
    {
        // Between two files, never inside one: a plug-in is opened and closed whole.
        if (threadShouldExit())
        {
            stopped = true;
            break;
        }

        juce::String scanned;
        // The true skips files already listed with an unchanged time. It returns false once no
        // file is left.
        if (! scanner.scanNextFile (true, scanned))
            break;

        // The lock is held to the end of this pass, callback included, so the text and its
        // callback stay in order.
        const juce::ScopedLock sl (statusLock);
        const auto next = displayName (scanner.getNextPluginFileThatWillBeScanned());
        // The progress runs from 0 to 1, so 0.25 becomes 25.
        const auto percent = (int) (scanner.getProgress() * 100.0f);
        statusText = juce::String (percent) + "% - Scanning: " + next;
        sendChangeMessage();

        if (onStatusText != nullptr)
            onStatusText (statusText);

        juce::Logger::writeToLog ("Scanning: " + next);
    }

    for (const auto& failed : scanner.getFailedFiles())
        juce::Logger::writeToLog ("There was an error scanning: " + failed);

    // An empty text marks that no scan runs.
    setStatus ({});
    juce::Logger::writeToLog (stopped ? "Scan stopped before its end\n" : "Scan complete\n");
}
