// The preset list's walk of the preset folders: it stays inside them, stops at
// its bounds, and a new instance pays nothing for presets listed before.

#include <gtest/gtest.h>

#include "core/platform/DataFolders.h"
#include "core/platform/FolderListing.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/PresetScan.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include <ctime>
#include <map>
#include <sys/inotify.h>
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

    juce::StringArray programs;
    for (int i = 0; i < processor.getNumPrograms(); ++i)
        programs.add (processor.getProgramName (i));
    programs.sort (false);
    EXPECT_EQ (programs, juce::StringArray ({ "Init", "Low", "Low", "Mine", "Mine" }));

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
