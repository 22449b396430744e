// The preset list's walk of the preset folders: it stays inside them, stops at
// its bounds, and a new instance pays nothing for presets listed before.

#include <gtest/gtest.h>

#include "core/platform/DataFolders.h"
#include "core/platform/ErrorLog.h"
#include "core/platform/FolderListing.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/PresetScan.h"
#include "core/state/UntrustedInput.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    juce::String minimalPresetText (const juce::String& name)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PluginTree presetname=\"" + name + "\" version=\"3.0.5\"/>\n";
    }

    void writeMinimalPreset (const juce::File& file, const juce::String& name)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (minimalPresetText (name))) << file.getFullPathName();
    }

    void linkTo (const juce::File& target, const juce::File& linkFile)
    {
        linkFile.getParentDirectory().createDirectory();
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkFile.getFullPathName().toRawUTF8()), 0);
    }

    juce::StringArray sortedPresetNames (const juce::Array<PresetInfo>& list)
    {
        juce::StringArray names;
        for (const auto& info : list)
            names.add (info.name);
        names.sort (false);
        return names;
    }

    /** Tells, through the kernel, whether any folder or file below `folder` was
        opened or read while the object lived (stat-like look-ups are not reads). */
    class ReadWatch
    {
    public:
        explicit ReadWatch (const juce::File& folder)
        {
            watch (folder);
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories,
                                                                    juce::File::FollowSymlinks::no))
                watch (entry.getFile());

            // Finding the folders to watch read them.
            pathsRead();
        }

        ~ReadWatch()  { ::close (fd); }

        /** The paths read so far, each once. */
        juce::StringArray pathsRead()
        {
            juce::StringArray read;
            alignas (inotify_event) char buffer[65536];

            for (;;)
            {
                const auto got = ::read (fd, buffer, sizeof (buffer));
                if (got <= 0)
                    break;

                for (ssize_t offset = 0; offset < got;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
                    offset += (ssize_t) (sizeof (inotify_event) + event->len);
                    const auto path = watched[event->wd] + (event->len > 0 ? "/" + juce::String::fromUTF8 (event->name) : juce::String());
                    read.addIfNotAlreadyThere (path);
                }
            }

            return read;
        }

        int numWatched() const  { return (int) watched.size(); }

    private:
        void watch (const juce::File& folder)
        {
            const auto wd = ::inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_OPEN | IN_ACCESS);
            ASSERT_GE (wd, 0) << folder.getFullPathName();
            watched[wd] = folder.getFullPathName();
        }

        int fd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        std::map<int, juce::String> watched;
    };

    timespec clockThreeSecondsAhead()
    {
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        now.tv_sec += 3;
        return now;
    }

    /** Folders made a moment ago count as settled, so a list of them is kept
        at once instead of after the file system's clock has moved on. */
    struct ScopedSettledFolders
    {
        ScopedSettledFolders()   { FolderListing::setClock (clockThreeSecondsAhead); }
        ~ScopedSettledFolders()  { FolderListing::setClock (nullptr); }
    };

    /** What the scans did between two readings of PresetScan::workSoFar(). */
    PresetScan::Work workBetween (const PresetScan::Work& before, const PresetScan::Work& after)
    {
        return { after.foldersListed - before.foldersListed, after.entriesListed - before.entriesListed,
                 after.filesRead - before.filesRead, after.bytesRead - before.bytesRead };
    }

    juce::StringArray programNamesOf (juce::AudioProcessor& processor)
    {
        juce::StringArray programs;
        for (int i = 0; i < processor.getNumPrograms(); ++i)
            programs.add (processor.getProgramName (i));
        programs.sort (false);
        return programs;
    }

    class PresetScanTest  : public ::testing::Test
    {
    protected:
        juce::String factory() const  { return DataFolders::getFactoryPresetFolder().getFullPathName(); }
        juce::String user() const     { return DataFolders::getUserPresetFolder().getFullPathName(); }

        ScopedTestFolders folders;
        LogCapture logger;
    };
}

TEST_F (PresetScanTest, ALinkToALargeFolderElsewhereIsNotFollowedAndNothingThereIsRead)
{
    ASSERT_TRUE (installInitPreset());
    writeMinimalPreset (juce::File (factory()).getChildFile ("Bass/Low.zv3pre"), "Low");
    writeMinimalPreset (juce::File (user()).getChildFile ("Mine.zv3pre"), "Mine");

    // A large tree beside the presets, reached through links in the user
    // folder: one to the tree, one to a folder deep inside it, one to a file.
    const auto outside = folders.root.getChildFile ("elsewhere");
    for (int folder = 0; folder < 20; ++folder)
        for (int file = 0; file < 50; ++file)
            writeMinimalPreset (outside.getChildFile ("F" + juce::String (folder) + "/P" + juce::String (file) + ".zv3pre"),
                         "Outside " + juce::String (folder) + "." + juce::String (file));

    linkTo (outside, juce::File (user()).getChildFile ("rootdir"));
    linkTo (outside.getChildFile ("F3"), juce::File (user()).getChildFile ("Sub/deeper"));
    linkTo (outside.getChildFile ("F4/P0.zv3pre"), juce::File (user()).getChildFile ("Borrowed.zv3pre"));
    // Links that stay inside the preset folders are followed.
    linkTo (juce::File (factory()).getChildFile ("Bass"), juce::File (user()).getChildFile ("Factory bass"));
    linkTo (juce::File (user()).getChildFile ("Mine.zv3pre"), juce::File (user()).getChildFile ("Sub/Mine again.zv3pre"));

    ReadWatch watch { outside };
    ASSERT_EQ (watch.numWatched(), 21);

    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::instrument);

    EXPECT_EQ (watch.pathsRead().joinIntoString ("\n"), "") << "read outside the preset folders";

    EXPECT_EQ (programNamesOf (processor), juce::StringArray ({ "Init", "Low", "Low", "Mine", "Mine" }));

    for (const auto* name : { "rootdir", "Sub/deeper", "Borrowed.zv3pre" })
    {
        const auto line = "Preset folder entry not followed: " + user() + "/" + name + " (it leads outside the preset folders)";
        EXPECT_TRUE (logger.lines.contains (line)) << line << "\n" << logger.lines.joinIntoString ("\n");
    }
}

TEST_F (PresetScanTest, TheWalkStopsAtItsDepthAndEntryBoundsAndSaysSo)
{
    // A chain of folders, a preset at each level: level 0 is the folder itself.
    auto folder = juce::File (user());
    for (int level = 0; level <= 4; ++level)
    {
        writeMinimalPreset (folder.getChildFile ("L" + juce::String (level) + ".zv3pre"), "L" + juce::String (level));
        folder = folder.getChildFile ("deeper");
    }

    struct Case { PresetScan::Limits limits; juce::StringArray listed; juce::String logged; };
    const Case cases[] = {
        { { 12, 100 }, { "L0", "L1", "L2", "L3", "L4" }, {} },
        { { 2, 100 }, { "L0", "L1", "L2" },
          "ERROR: The preset list takes folders at most 2 levels below " + user() + "; the presets deeper down are left out" },
        { { 0, 100 }, { "L0" },
          "ERROR: The preset list takes folders at most 0 levels below " + user() + "; the presets deeper down are left out" },
        // Each level holds two entries, its preset and the next folder.
        { { 12, 4 }, { "L0", "L1" },
          "ERROR: The preset list stops at 4 entries below " + user() + "; the presets beyond are left out" },
        // The preset folder itself is the first folder listed.
        { { 12, 100, 3 }, { "L0", "L1", "L2" },
          "ERROR: The preset list stops at 3 folders below " + user() + "; the presets beyond are left out" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.logged);
        logger.lines.clear();
        const auto result = PresetScan::scan (factory(), user(), c.limits);

        EXPECT_EQ (sortedPresetNames (result->presets), c.listed);
        const auto cutLines = logger.lines.joinIntoString ("\n");
        if (c.logged.isEmpty())
            EXPECT_FALSE (cutLines.contains ("ERROR:")) << cutLines;
        else
            EXPECT_TRUE (logger.lines.contains (c.logged)) << cutLines;
    }
}

TEST_F (PresetScanTest, ANewInstanceReadsNoPresetListedBeforeAndSeesEveryChange)
{
    const ScopedSettledFolders settled;
    ASSERT_TRUE (installInitPreset());
    // More presets than the process keeps whole documents of.
    for (int i = 0; i < 600; ++i)
        writeMinimalPreset (juce::File (user()).getChildFile ("Set " + juce::String (i % 3) + "/P" + juce::String (i) + ".zv3pre"),
                     "P" + juce::String (i));

    const auto first = PresetScan::scan (factory(), user());
    ASSERT_EQ (first->presets.size(), 601);

    {
        ReadWatch factoryWatch { juce::File (factory()) }, userWatch { juce::File (user()) };
        Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);

        EXPECT_EQ (processor.getNumPrograms(), 601);
        EXPECT_EQ (processor.getProgramName (0), "Init");
        EXPECT_EQ (userWatch.pathsRead().joinIntoString ("\n"), "") << "the user presets were read again";
        // "Init" is loaded, so it may be read; no folder is listed again.
        auto factoryRead = factoryWatch.pathsRead();
        factoryRead.removeString (factory() + "/Init.zv3pre");
        EXPECT_EQ (factoryRead.joinIntoString ("\n"), "");
    }

    EXPECT_EQ (PresetScan::scan (factory(), user()), first) << "the same list is handed out";

    // A preset added, one removed, one renamed inside its folder, each in
    // another folder: the next list has them as they are now, and reads only
    // the new files.
    writeMinimalPreset (juce::File (user()).getChildFile ("Set 0/Added.zv3pre"), "Added");
    ASSERT_TRUE (juce::File (user()).getChildFile ("Set 1/P1.zv3pre").deleteFile());
    ASSERT_TRUE (juce::File (user()).getChildFile ("Set 2/P2.zv3pre").moveFileTo (juce::File (user()).getChildFile ("Set 2/Q2.zv3pre")));

    ReadWatch userWatch { juce::File (user()) };
    const auto next = PresetScan::scan (factory(), user());

    auto expected = sortedPresetNames (first->presets);
    expected.add ("Added");
    expected.removeString ("P1");
    expected.sort (false);
    EXPECT_EQ (sortedPresetNames (next->presets), expected);

    auto read = userWatch.pathsRead();
    read.removeString (user() + "/Set 0");   // the changed folders are listed again
    read.removeString (user() + "/Set 1");
    read.removeString (user() + "/Set 2");
    read.removeString (user());
    read.sort (false);
    EXPECT_EQ (read.joinIntoString ("\n"), user() + "/Set 0/Added.zv3pre\n" + user() + "/Set 2/Q2.zv3pre");
}

TEST_F (PresetScanTest, HugePresetFilesAreJudgedFromTheirSizeUnread)
{
    ASSERT_TRUE (installInitPreset());
    writeMinimalPreset (juce::File (user()).getChildFile ("Mine.zv3pre"), "Mine");

    // Sparse: a gigabyte each to whoever reads them, no room on the disk.
    constexpr int numHuge = 100;
    constexpr off_t gigabyte = (off_t) 1 << 30;
    juce::StringArray hugePaths;

    for (int i = 0; i < numHuge; ++i)
    {
        const auto path = user() + "/s" + juce::String (i) + ".zv3pre";
        const auto fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0) << path;
        ASSERT_EQ (::ftruncate (fd, gigabyte), 0) << path;
        ::close (fd);
        hugePaths.add (path);
    }

    ReadWatch watch { juce::File (user()) };
    const auto before = PresetScan::workSoFar();

    {
        Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::instrument);
        EXPECT_EQ (programNamesOf (processor), juce::StringArray ({ "Init", "Mine" }));
    }

    const auto work = workBetween (before, PresetScan::workSoFar());
    EXPECT_EQ (work.filesRead, 2u) << "Init and Mine";
    EXPECT_LT (work.bytesRead, 64 * 1024);

    const auto read = watch.pathsRead();
    for (const auto& path : hugePaths)
    {
        EXPECT_FALSE (read.contains (path)) << path << " was opened or read";
        const auto line = "Preset file left out of the list: " + path + " (it is too large)";
        EXPECT_TRUE (logger.lines.contains (line)) << line;
    }

    // Refused in the same words when it is loaded by hand.
    juce::String problem;
    EXPECT_TRUE (UntrustedInput::readXmlFile (juce::File (hugePaths[0]), problem) == nullptr);
    EXPECT_EQ (problem, "it is too large");
    EXPECT_FALSE (watch.pathsRead().contains (hugePaths[0]));

    for (const auto& path : hugePaths)
        EXPECT_TRUE (juce::File (path).deleteFile()) << path;
}

TEST_F (PresetScanTest, TheFilesReadInOneScanAreBoundedInBytesAndTheNextScanReadsOn)
{
    constexpr int numPresets = 10;
    for (int i = 0; i < numPresets; ++i)
        writeMinimalPreset (juce::File (user()).getChildFile ("P" + juce::String (i) + ".zv3pre"), "P" + juce::String (i));

    // Every file has the same size: a budget of three and a half files reads three.
    const auto fileSize = (juce::int64) minimalPresetText ("P0").getNumBytesAsUTF8();
    PresetScan::Limits limits;
    limits.bytes = fileSize * 7 / 2;

    const auto cutLine = "ERROR: The preset list reads at most " + juce::String (limits.bytes)
                       + " bytes of preset files at a time; the presets beyond are left out until the list is made again";

    for (int scan = 1; scan <= 4; ++scan)
    {
        SCOPED_TRACE (scan);
        logger.lines.clear();
        const auto before = PresetScan::workSoFar();
        const auto result = PresetScan::scan (factory(), user(), limits);
        const auto work = workBetween (before, PresetScan::workSoFar());

        // What was read once is kept, so each scan lists three more.
        const auto expectedListed = juce::jmin (numPresets, 3 * scan);
        EXPECT_EQ (result->presets.size(), expectedListed);
        EXPECT_EQ (work.filesRead, (juce::uint64) juce::jmin (3, numPresets - 3 * (scan - 1)));
        EXPECT_LE (work.bytesRead, limits.bytes);
        EXPECT_EQ (logger.lines.contains (cutLine), expectedListed < numPresets) << logger.lines.joinIntoString ("\n");
    }
}

TEST_F (PresetScanTest, APresetFolderThatIsALinkToTheRootIsWalkedWithinBoundsAndNeverIntoTheSystem)
{
    ASSERT_TRUE (installInitPreset());
    const juce::File presets (user());
    ASSERT_FALSE (presets.exists());
    linkTo (juce::File ("/"), presets);

    // The processes', the kernel's and the devices' folders, as the walk reaches them.
    juce::StringArray systemFolders { user() + "/proc", user() + "/sys" };
    struct stat dev {}, root {};
    if (::stat ("/dev", &dev) == 0 && ::stat ("/", &root) == 0 && dev.st_dev != root.st_dev)
        systemFolders.add (user() + "/dev");

    const auto wentInto = [&systemFolders] (const juce::StringArray& lines)
    {
        juce::StringArray into;
        for (const auto& line : lines)
            for (const auto& folder : systemFolders)
                if (line.contains (folder + "/"))
                    into.add (line);
        return into.joinIntoString ("\n");
    };

    const PresetScan::Limits bounds;

    // Each new instance, as a host opening a session makes them.
    for (int instance = 0; instance < 2; ++instance)
    {
        SCOPED_TRACE (instance);
        LogCapture capture;   // the instance before uninstalled the fixture's
        const auto before = PresetScan::workSoFar();
        {
            Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
            EXPECT_EQ (processor.getProgramName (0), "Init");
        }
        const auto work = workBetween (before, PresetScan::workSoFar());

        // Both preset folders together; a walk of the whole file system lists
        // tens of thousands of folders.
        EXPECT_GT (work.foldersListed, 1u);
        EXPECT_LE (work.foldersListed, bounds.folders);
        EXPECT_LE (work.entriesListed, bounds.entries);
        EXPECT_LE (work.bytesRead, bounds.bytes);

        EXPECT_EQ (wentInto (capture.lines), "");

        // Each bound met says so once.
        juce::StringArray boundLines;
        for (const auto& line : capture.lines)
            if (line.startsWith ("ERROR: The preset list "))
                boundLines.add (line.upToFirstOccurrenceOf (" below", false, false));
        EXPECT_FALSE (boundLines.isEmpty()) << "the walk of the file system stops at a bound";
        auto distinct = boundLines;
        distinct.removeDuplicates (false);
        EXPECT_EQ (boundLines, distinct);
    }

    // One level down every top folder is reached, whatever the order of the
    // listing: the system's are left alone, each with a line.
    PresetScan::Limits oneLevel;
    oneLevel.depth = 1;
    logger.lines.clear();
    PresetScan::scan (factory(), user(), oneLevel);

    for (const auto& folder : systemFolders)
        EXPECT_TRUE (logger.lines.contains ("Preset folder entry not followed: " + folder
                                            + " (it belongs to the system's own file systems)")) << folder;
    EXPECT_EQ (wentInto (logger.lines), "");

    ASSERT_TRUE (presets.deleteFile());
}

TEST_F (PresetScanTest, AUserPresetFolderKeptElsewhereAndLinkedToIsListed)
{
    ASSERT_TRUE (installInitPreset());

    // A synced folder outside the configuration, the preset folder a link to it.
    const auto synced = folders.root.getChildFile ("Sync/Zelvanto presets");
    writeMinimalPreset (synced.getChildFile ("Top.zv3pre"), "Top");
    writeMinimalPreset (synced.getChildFile ("Leads/Bright.zv3pre"), "Bright");
    writeMinimalPreset (synced.getChildFile ("Leads/Deep/Dark.zv3pre"), "Dark");
    linkTo (synced.getChildFile ("Leads/Deep/Dark.zv3pre"), synced.getChildFile ("Favourite.zv3pre"));   // inside: followed
    linkTo (synced, juce::File (user()));

    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::instrument);

    EXPECT_EQ (programNamesOf (processor).joinIntoString (","), "Bright,Dark,Dark,Init,Top");
    EXPECT_FALSE (logger.lines.joinIntoString ("\n").contains ("not followed")) << logger.lines.joinIntoString ("\n");

    // Listed where the user put it, through the link.
    const auto bright = processor.getPresetManager().getPresetByFile (juce::File (user()).getChildFile ("Leads/Bright.zv3pre"));
    EXPECT_EQ (bright.name, "Bright");
    EXPECT_FALSE (bright.isFactory);
}

TEST (PresetScanLog, TheFirstInstancesScanLinesReachTheErrorLog)
{
    ScopedTestFolders folders;
    const ScopedSettledFolders settled;   // the second instance takes the first one's list
    ASSERT_TRUE (installInitPreset());
    ASSERT_EQ (juce::Logger::getCurrentLogger(), nullptr) << "no instance and no log before";

    const juce::File user = DataFolders::getUserPresetFolder();
    user.createDirectory();
    ASSERT_TRUE (user.getChildFile ("Broken.zv3pre").replaceWithText ("no xml here"));
    const auto outside = folders.root.getChildFile ("Elsewhere");
    outside.createDirectory();
    linkTo (outside, user.getChildFile ("Out"));

    const juce::StringArray scanLines {
        "Preset file left out of the list: " + user.getFullPathName() + "/Broken.zv3pre (it is not XML (syntax error))",
        "Preset folder entry not followed: " + user.getFullPathName() + "/Out (it leads outside the preset folders)",
    };

    {
        Zelvanto3AudioProcessor first (Zelvanto3AudioProcessor::Flavour::midiEffect);
        Zelvanto3AudioProcessor second (Zelvanto3AudioProcessor::Flavour::instrument);
    }

    juce::StringArray lines;
    lines.addLines (folders.userDataFolder().getChildFile (ErrorLog::logFileName).loadFileAsString());
    const auto header = lines.indexOf ("---");
    ASSERT_GE (header, 0) << lines.joinIntoString ("\n");

    for (const auto& line : scanLines)
    {
        // Once, after the first instance's header: the second takes the kept list.
        EXPECT_EQ (std::count (lines.begin(), lines.end(), line), 1) << line << "\n" << lines.joinIntoString ("\n");
        EXPECT_GT (lines.indexOf (line), header) << line;
    }
}
