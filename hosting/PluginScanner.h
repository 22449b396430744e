#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

/** The background scan of the VST2 folders, on its own thread "Scanner".

    Every plug-in file found is opened briefly through a VST2 format made for the
    scan, and what it holds goes into the known-plug-in list through the list's
    own operations; nothing else of the program is touched. A listed file whose
    modification time is unchanged is not opened again. The file being opened is
    named in the dead-man's-pedal file while it is open, so a file that took the
    process down is put on the list's blacklist by the next scan and never opened
    again.

    While a scan runs, `statusText` tells how far it got ("25% - Scanning:
    Name.so"); it is empty when no scan runs. Each change sends a change message
    (asynchronous, so several may arrive as one: read the current text then).
*/
class PluginScanner  : public juce::Thread,
                       public juce::ChangeBroadcaster
{
public:
    /** `listToFill` must outlive the scanner; `deadMansPedal` is the file that
        names the plug-in being opened. */
    PluginScanner (juce::KnownPluginList& listToFill, const juce::File& deadMansPedal);

    /** Stops a running scan as stopScan() does. */
    ~PluginScanner() override;

    /** Starts a scan of `customFolder` (none when it is `juce::File()`) and the
        default VST2 folders. While a scan runs nothing happens and false comes
        back: the running scan keeps the folders it started with. */
    bool startScan (const juce::File& customFolder);

    /** Asks a running scan to stop after the file it is opening, and waits for
        it; the thread is never killed, so no plug-in is cut off half-way and no
        lock of the list stays held. The framework opens each plug-in on the
        message thread while the scan waits, so on the message thread messages
        keep being dispatched while this waits. Never call it from another
        thread that holds the message manager's lock. */
    void stopScan();

    /** The progress text, copied under its lock. Any thread. */
    juce::String getStatusText() const;

    /** The folders a scan searches, in this order: the custom folder, then the
        framework's default VST2 folders on Linux: each folder of $VST_PATH
        (separated by ':'), or /usr/lib/vst, /usr/local/lib/vst and ~/.vst when it
        is not set. Each is added as a folder: a ';' or a quote in a name is just
        part of the name. Folders that do not exist are kept (they hold nothing). */
    static juce::FileSearchPath buildSearchPath (const juce::File& customFolder);

    /** What the progress text shows of a plug-in file: its path after the last '/'. */
    static juce::String displayName (const juce::String& path);

    /** Called on the scan thread with every progress text, in order, under the
        text's lock; unlike the change message, none is merged. Set it before a
        scan starts (tests follow the scan with it). */
    std::function<void (const juce::String&)> onStatusText;

    void run() override;

private:
    void setStatus (const juce::String& text);

    // Read once at the start of a scan; written only while no scan runs.
    juce::File customPluginFolder;
    juce::CriticalSection startLock;

    juce::String statusText;
    juce::KnownPluginList& knownPluginList;
    mutable juce::CriticalSection statusLock;

    const juce::File deadMansPedalFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanner)
};
