// The background scan of the VST2 folders, run over the fixtures of
// tests/fixtures in folders of the test's own: the progress texts, the log, what
// is opened and what is not, the dead-man's-pedal file, a plug-in that crashes
// the scan, and stopping a scan.

#include <gtest/gtest.h>

#include "core/platform/DataFolders.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "hosting/PluginScanner.h"
#include "FixturePlugins.h"
#include "NewProcessDeathTests.h"
#include "TestEnvironment.h"
#include "LogCapture.h"

#include <sys/wait.h>
#include <mutex>
#include <unistd.h>

using namespace FixturePlugins;

namespace
{
    /** The folders of one scan test, inside this run's own folder and named after
        the test, so that a death test's child (a new run of the program) finds
        the same ones: one plug-in folder per entry of `contents`, in that order
        in VST_PATH; the user data folder (XDG_CONFIG_HOME) with the dead-man's-
        pedal file; the fixtures' event log. Removed with the object. */
    class ScanFolders
    {
    public:
        ScanFolders (const juce::String& name, const std::vector<std::vector<Kind>>& contents)
            : root (makeRoot (name)),
              config ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName()),
              vstPath ("VST_PATH", searchPathText ((int) contents.size())),
              events (root.getChildFile ("events.log"))
        {
            for (size_t i = 0; i < contents.size(); ++i)
            {
                folder ((int) i).createDirectory();
                for (auto kind : contents[i])
                    place (kind, folder ((int) i));
            }
        }

        ~ScanFolders()  { root.deleteRecursively(); }

        juce::File folder (int i) const                 { return root.getChildFile ("plugins-" + juce::String (i + 1)); }
        juce::File file (int i, Kind kind) const        { return folder (i).getChildFile (builtFile (kind).getFileName()); }
        static juce::File deadMansPedal()               { return DataFolders::getDeadMansPedalFile(); }

        /** A copy of the fixture in `into`; one that is there already is left as it
            is (its time stamp tells the scan whether it changed). */
        static juce::File place (Kind kind, const juce::File& into)
        {
            into.createDirectory();
            const auto target = into.getChildFile (builtFile (kind).getFileName());
            if (! target.existsAsFile())
            {
                EXPECT_TRUE (builtFile (kind).copyFileTo (target)) << target.getFullPathName();
            }
            return target;
        }

        const juce::File root;

    private:
        static juce::File makeRoot (const juce::String& name)
        {
            const auto* runRoot = std::getenv ("ZV3_TEST_PARENT_ROOT");
            const auto folder = juce::File (juce::String::fromUTF8 (runRoot != nullptr ? runRoot : "/nonexistent"))
                                    .getChildFile ("scan-" + name);
            folder.createDirectory();
            return folder;
        }

        juce::String searchPathText (int numFolders) const
        {
            juce::StringArray folders;
            for (int i = 0; i < numFolders; ++i)
                folders.add (folder (i).getFullPathName());
            return folders.joinIntoString (":");
        }

        ScopedEnvironment config, vstPath;

    public:
        EventLog events;
    };

    /** Every progress text a scan sets, in order, and every log line. */
    struct ScanRecord
    {
        explicit ScanRecord (PluginScanner& scanner)
        {
            scanner.onStatusText = [this] (const juce::String& text)
            {
                {
                    const std::lock_guard<std::mutex> sl (lock);
                    texts.add (text);
                }
                if (onText != nullptr)
                    onText (text);
            };
        }

        juce::StringArray takeTexts()  { const std::lock_guard<std::mutex> sl (lock); auto t = texts; texts.clear(); return t; }

        /** The scan's own lines, without those the framework writes as it loads a
            plug-in ("Attempting to load VST: ...", "Creating VST instance: ..."). */
        juce::StringArray takeLog()
        {
            const juce::ScopedLock sl (log.lock);
            juce::StringArray own;
            for (const auto& line : log.lines)
                for (const char* start : { "\nStarting scan", "Scanning: ", "There was an error scanning: ", "Scan " })
                    if (line.startsWith (start))
                    {
                        own.add (line);
                        break;
                    }
            log.lines.clear();
            return own;
        }

        // Also called with each text, on the scan thread (set before the scan).
        std::function<void (const juce::String&)> onText;

        LogCapture log;
        std::mutex lock;
        juce::StringArray texts;
    };

    /** One whole scan; the message thread goes on dispatching meanwhile, as the
        framework opens each plug-in there. */
    void scan (PluginScanner& scanner, const juce::File& customFolder = {})
    {
        ASSERT_TRUE (scanner.startScan (customFolder));
        ASSERT_TRUE (dispatchUntil ([&] { return ! scanner.isThreadRunning(); })) << "the scan did not end";
    }

    /** UTF-16 little-endian with its byte-order mark: the dead-man's-pedal file. */
    juce::MemoryBlock utf16File (const juce::StringArray& lines)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeByte ((char) 0xff);
        out.writeByte ((char) 0xfe);
        const auto text = lines.joinIntoString ("\r\n");
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            out.writeShort ((short) *p);
        out.flush();
        return block;
    }

    juce::StringArray filesOf (const juce::KnownPluginList& list)
    {
        juce::StringArray files;
        for (const auto& type : list.getTypes())
            files.add (type.fileOrIdentifier);
        files.sort (false);
        return files;
    }
}

TEST (PluginScanner, ProgressTextsAndLogLinesForThreeAndFourFiles)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<Kind>> folders;
        juce::StringArray texts;
        juce::StringArray logAfterStart;   // the lines after "Starting scan", with the path of the folder each failed file is in
        std::vector<int> failedFolders;
    };

    // The last folder of the search path is scanned first; the text names the
    // file that comes next, and a text of 100% never shows.
    const std::vector<Case> cases {
        { "three", { { Kind::synth }, { Kind::counter }, { Kind::effect } },
          { "0% - Scanning:", "33% - Scanning: FixtureCounter.so", "66% - Scanning: FixtureSynth.so", "" },
          { "Scanning: FixtureEffect.so", "Scanning: FixtureCounter.so", "Scanning: FixtureSynth.so" }, {} },
        { "four", { { Kind::synth }, { Kind::counter }, { Kind::effect }, { Kind::notAPlugin } },
          { "0% - Scanning:", "25% - Scanning: FixtureEffect.so", "50% - Scanning: FixtureCounter.so",
            "75% - Scanning: FixtureSynth.so", "" },
          { "Scanning: FixtureNotAPlugin.so", "Scanning: FixtureEffect.so", "Scanning: FixtureCounter.so",
            "Scanning: FixtureSynth.so" }, { 3 } },
    };

    for (const auto& c : cases)
    {
        ScanFolders folders (c.what, c.folders);
        juce::KnownPluginList list;
        PluginScanner scanner (list, ScanFolders::deadMansPedal());
        ScanRecord record (scanner);

        scan (scanner);

        EXPECT_EQ (record.takeTexts(), c.texts) << c.what;
        EXPECT_EQ (scanner.getStatusText(), "") << c.what;

        juce::StringArray expectedLog { "\nStarting scan of plugins... " };
        expectedLog.addArray (c.logAfterStart);
        for (auto f : c.failedFolders)
            expectedLog.add ("There was an error scanning: " + folders.file (f, Kind::notAPlugin).getFullPathName());
        expectedLog.add ("Scan complete\n");
        EXPECT_EQ (record.takeLog(), expectedLog) << c.what;

        // Every plug-in opened once and listed; nothing is in the file any more.
        for (auto kind : { Kind::synth, Kind::counter, Kind::effect })
            EXPECT_EQ (folders.events.count (kind, "open"), 1) << c.what << " " << tag (kind);
        EXPECT_EQ (filesOf (list), juce::StringArray (folders.file (0, Kind::synth).getFullPathName(),
                                                      folders.file (1, Kind::counter).getFullPathName(),
                                                      folders.file (2, Kind::effect).getFullPathName())) << c.what;
        EXPECT_EQ (fileBytesOf (ScanFolders::deadMansPedal()), utf16File ({})) << c.what;
    }
}

TEST (PluginScanner, AListedUnchangedFileIsCountedButNotOpenedAgain)
{
    ScanFolders folders ("unchanged", { { Kind::synth }, { Kind::counter } });
    juce::KnownPluginList list;
    PluginScanner scanner (list, ScanFolders::deadMansPedal());
    ScanRecord record (scanner);

    scan (scanner);
    record.takeTexts();
    scan (scanner);

    EXPECT_EQ (record.takeTexts(), juce::StringArray ({ "0% - Scanning:", "50% - Scanning: FixtureSynth.so", "" }));
    EXPECT_EQ (folders.events.count (Kind::synth, "open"), 1);
    EXPECT_EQ (folders.events.count (Kind::counter, "open"), 1);

    // A file whose time stamp moved is opened again, the other one still not.
    const auto counter = folders.file (1, Kind::counter);
    ASSERT_TRUE (counter.setLastModificationTime (counter.getLastModificationTime() + juce::RelativeTime::minutes (1)));
    scan (scanner);

    EXPECT_EQ (folders.events.count (Kind::synth, "open"), 1);
    EXPECT_EQ (folders.events.count (Kind::counter, "open"), 2);
    EXPECT_EQ (list.getNumTypes(), 2);
}

TEST (PluginScanner, APluginNamedInTheDeadMansPedalFileIsBlacklistedAndNeverOpened)
{
    ScanFolders folders ("pedal", { { Kind::synth }, { Kind::counter } });
    const auto counter = folders.file (1, Kind::counter).getFullPathName();
    const juce::String gone ("/nowhere/Gone.so");

    ASSERT_TRUE (ScanFolders::deadMansPedal().getParentDirectory().createDirectory());
    ASSERT_TRUE (ScanFolders::deadMansPedal().replaceWithData (utf16File ({ counter, gone }).getData(),
                                                               utf16File ({ counter, gone }).getSize()));

    juce::KnownPluginList list;
    PluginScanner scanner (list, ScanFolders::deadMansPedal());
    ScanRecord record (scanner);
    scan (scanner);

    EXPECT_EQ (folders.events.count (Kind::counter, "open"), 0);
    EXPECT_EQ (folders.events.count (Kind::synth, "open"), 1);
    EXPECT_EQ (filesOf (list), juce::StringArray (folders.file (0, Kind::synth).getFullPathName()));
    EXPECT_TRUE (list.getBlacklistedFiles().contains (counter));
    EXPECT_TRUE (list.getBlacklistedFiles().contains (gone));

    // Counted, but not a failure.
    EXPECT_EQ (record.takeTexts(), juce::StringArray ({ "0% - Scanning:", "50% - Scanning: FixtureSynth.so", "" }));
    for (const auto& line : record.takeLog())
        EXPECT_FALSE (line.startsWith ("There was an error")) << line;

    // The file the scan found leaves the file; one it no longer finds stays.
    EXPECT_EQ (fileBytesOf (ScanFolders::deadMansPedal()), utf16File ({ gone }));
}

namespace
{
    // In a death test's child: a scan of the folders, the message thread
    // dispatching; the process ends with 0 when the scan ended and `check`
    // holds, else 1. A child that hangs ends by SIGALRM.
    template <typename Check>
    [[noreturn]] void scanInThisProcess (Check&& check)
    {
        ::alarm (60);
        juce::KnownPluginList list;
        {
            PluginScanner scanner (list, ScanFolders::deadMansPedal());
            scanner.startScan ({});
            dispatchUntil ([&] { return ! scanner.isThreadRunning(); });
        }
        ::_exit (check (list) ? 0 : 1);
    }
}

TEST (PluginScanner, APluginThatCrashesTheScanIsBlacklistedByTheNextScanAndNeverOpenedTwice)
{
    const ChildIsANewProcess style;
    ScanFolders folders ("crash", { { Kind::synth }, { Kind::crash } });
    const auto crash = folders.file (1, Kind::crash).getFullPathName();

    // The crashing plug-in's folder comes last in the path, so it is opened first.
    // The process goes down with it (by the signal, or by a sanitizer's report).
    const auto wentDown = [] (int status) { return ! (WIFEXITED (status) && WEXITSTATUS (status) == 0); };
    EXPECT_EXIT (scanInThisProcess ([] (const juce::KnownPluginList&) { return true; }), wentDown, "");

    EXPECT_EQ (folders.events.count (Kind::crash, "open"), 1);
    EXPECT_EQ (folders.events.count (Kind::synth, "open"), 0);
    EXPECT_EQ (fileBytesOf (ScanFolders::deadMansPedal()), utf16File ({ crash }));

    // The next scan, in a process of its own in case it did open the file.
    EXPECT_EXIT (scanInThisProcess ([crash] (const juce::KnownPluginList& list)
                                    {
                                        return list.getBlacklistedFiles().contains (crash) && list.getNumTypes() == 1;
                                    }),
                 ::testing::ExitedWithCode (0), "");

    EXPECT_EQ (folders.events.count (Kind::crash, "open"), 1);
    EXPECT_EQ (folders.events.count (Kind::synth, "open"), 1);
    EXPECT_EQ (fileBytesOf (ScanFolders::deadMansPedal()), utf16File ({}));
}

TEST (PluginScanner, StoppingWaitsForTheFileInHandAndEndsBetweenTwoFiles)
{
    ScanFolders folders ("stop", { { Kind::synth }, { Kind::counter }, { Kind::effect }, { Kind::twin } });
    juce::KnownPluginList list;
    auto scanner = std::make_unique<PluginScanner> (list, ScanFolders::deadMansPedal());

    // The scan halts after its first file until the test lets it go on.
    juce::WaitableEvent firstFileDone, goOn;
    ScanRecord record (*scanner);
    record.onText = [&] (const juce::String& text)
    {
        if (text.startsWith ("25%"))
        {
            firstFileDone.signal();
            goOn.wait (20000);
        }
    };

    ASSERT_TRUE (scanner->startScan ({}));
    ASSERT_TRUE (dispatchUntil ([&] { return firstFileDone.wait (0); }));

    // Let it go on and take the scanner away at once: the scan ends before the
    // next file or right after it, and the object goes only when it has.
    goOn.signal();
    scanner.reset();

    const auto opened = folders.events.count (Kind::twin, "open") + folders.events.count (Kind::effect, "open")
                      + folders.events.count (Kind::counter, "open") + folders.events.count (Kind::synth, "open");
    EXPECT_GE (opened, 1);
    EXPECT_LE (opened, 2);
    EXPECT_EQ (folders.events.count (Kind::synth, "open"), 0);
    EXPECT_EQ (folders.events.count (Kind::counter, "open"), 0);

    const auto log = record.takeLog();
    EXPECT_TRUE (log.contains ("Scan stopped before its end\n")) << log.joinIntoString ("|");
    EXPECT_EQ (record.takeTexts().strings.getLast(), "");
    EXPECT_EQ (fileBytesOf (ScanFolders::deadMansPedal()), utf16File ({}));
}

TEST (PluginScanner, AScanKeepsTheFoldersItStartedWithAndTakesAnyCharacterInAFolderName)
{
    ScanFolders folders ("folders", {});
    const auto custom = folders.root.getChildFile ("odd;name \"quoted\"");
    const auto other = folders.root.getChildFile ("other");
    ScanFolders::place (Kind::synth, custom);
    ScanFolders::place (Kind::counter, other);

    juce::KnownPluginList list;
    PluginScanner scanner (list, ScanFolders::deadMansPedal());

    juce::WaitableEvent started, goOn;
    ScanRecord record (scanner);
    record.onText = [&] (const juce::String& text)
    {
        if (text == "0% - Scanning:")
        {
            started.signal();
            goOn.wait (20000);
        }
    };

    ASSERT_TRUE (scanner.startScan (custom));
    ASSERT_TRUE (started.wait (20000));
    EXPECT_FALSE (scanner.startScan (other));   // the running scan goes on with its own folder
    goOn.signal();
    ASSERT_TRUE (dispatchUntil ([&] { return ! scanner.isThreadRunning(); }));

    EXPECT_EQ (filesOf (list), juce::StringArray (custom.getChildFile ("FixtureSynth.so").getFullPathName()));
    EXPECT_EQ (folders.events.count (Kind::counter, "open"), 0);
}

TEST (PluginScanner, TheSearchPathIsBuiltFolderByFolder)
{
    const ScopedTestFolders home;
    const auto homeVst = home.home.getChildFile (".vst").getFullPathName();

    struct Case
    {
        const char* what;
        const char* vstPath;   // nullptr: not set
        juce::File custom;
        juce::StringArray expected;
    };

    const std::vector<Case> cases {
        { "defaults", nullptr, {}, { "/usr/lib/vst", "/usr/local/lib/vst", homeVst } },
        { "custom first", nullptr, juce::File ("/my/vst;x"), { "/my/vst;x", "/usr/lib/vst", "/usr/local/lib/vst", homeVst } },
        { "VST_PATH", "/a:/b;c:/d\"e", juce::File ("/x"), { "/x", "/a", "/b;c", "/d\"e" } },
        { "VST_PATH empty", "", {}, {} },
        { "relative entries skipped", "relative:/abs::", {}, { "/abs" } },
    };

    for (const auto& c : cases)
    {
        const ScopedEnvironment variable ("VST_PATH", c.vstPath);

        const auto path = PluginScanner::buildSearchPath (c.custom);
        juce::StringArray got;
        for (int i = 0; i < path.getNumPaths(); ++i)
            got.add (path[i].getFullPathName());

        EXPECT_EQ (got, c.expected) << c.what;
    }
}

TEST (PluginScanner, TheProcessorKeepsOnlyInstrumentsAndScansTheFolderOfItsSettings)
{
    ScanFolders folders ("processor", {});
    const ScopedEnvironment noDefaultFolders ("VST_PATH", "");
    const auto custom = folders.root.getChildFile ("mine");
    ScanFolders::place (Kind::synth, custom);
    ScanFolders::place (Kind::effect, custom);

    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::instrument);
    processor.getSettings().getUserSettings()->setValue (SettingsFile::customPluginFolderKey, custom.getFullPathName());

    PluginScanner scanner (processor.getKnownPluginList(), DataFolders::getDeadMansPedalFile());
    scan (scanner, processor.getSettings().getCustomPluginFolder());

    // The effect is opened once and, through the processor's listener, lands on
    // the blacklist; the stored list says so.
    const auto effect = custom.getChildFile ("FixtureEffect.so").getFullPathName();
    const auto synth = custom.getChildFile ("FixtureSynth.so").getFullPathName();
    const auto storedList = [] { return SettingsFile().getUserSettings()->getValue (KnownPluginListStore::settingsKey); };
    ASSERT_TRUE (dispatchUntil ([&]
    {
        return storedList().contains ("<BLACKLISTED id=\"" + effect + "\"/>") && storedList().contains ("file=\"" + synth + "\"");
    })) << storedList();

    EXPECT_EQ (filesOf (processor.getKnownPluginList()), juce::StringArray (synth));
    EXPECT_FALSE (storedList().contains ("file=\"" + effect + "\"")) << storedList();
    EXPECT_EQ (folders.events.count (Kind::effect, "open"), 1);
}
