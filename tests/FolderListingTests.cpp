/*
 * Tests FolderListing's reads: what each read lists, how a walk refuses a folder it has already
 * visited, when a listing is kept or must be read again, and which paths lie on the system's own
 * file systems. A clock installed through ScopedClock makes a read look seconds later than it is,
 * and setModified backdates a folder, so each test chooses how settled a folder looks.
 * isListedWithoutOpening tells whether a listing was kept: a child process that may open no file
 * can answer only from a listing held in memory.
 */
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "core/platform/FolderListing.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Entries = std::vector<std::pair<std::string, bool>>;   // name and whether it is a folder, sorted

    // Sorting by name, then kind, lets two lists be compared whatever order the folder gives its
    // entries in.
    Entries sorted (const std::vector<FolderListing::Entry>& entries)
    {
        Entries result;
        for (const auto& e : entries)
            result.emplace_back (e.name.toStdString(), e.isFolder);
        std::sort (result.begin(), result.end());
        return result;
    }

    // Passes no walked list, so the same folder can be read again and again. A failed read is
    // reported with its path and yields whatever entries it filled.
    Entries read (const juce::File& folder)
    {
        std::vector<FolderListing::Entry> entries;
        EXPECT_TRUE (FolderListing::read (folder.getFullPathName(), nullptr, entries)) << folder.getFullPathName();
        return sorted (entries);
    }

    // The clock gives the real time plus `seconds`, so a read on it looks that much later than it
    // really is.
    timespec secondsAhead (int seconds)
    {
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        now.tv_sec += seconds;
        return now;
    }

    timespec oneSecondAhead()     { return secondsAhead (1); }
    timespec threeSecondsAhead()  { return secondsAhead (3); }

    /** Puts a clock in place for the life of the object. */
    struct ScopedClock
    {
        explicit ScopedClock (FolderListing::Clock clock)  { FolderListing::setClock (clock); }
        // A null clock puts the real one back, and the tests also pass null for their real-clock
        // cases.
        ~ScopedClock()                                      { FolderListing::setClock (nullptr); }
    };

    void link (const juce::File& target, const juce::File& linkFile)
    {
        ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), linkFile.getFullPathName().toRawUTF8()), 0);
    }

    /** Sets the folder's modification time, leaving its access time. */
    void setModified (const juce::File& folder, time_t seconds, long nanoseconds)
    {
        // The first timespec is the access time, which UTIME_OMIT leaves alone; the second sets
        // the modification time, nanoseconds included.
        const timespec times[2] = { { 0, UTIME_OMIT }, { seconds, nanoseconds } };
        ASSERT_EQ (::utimensat (AT_FDCWD, folder.getFullPathName().toRawUTF8(), times, 0), 0);
    }

    /** Whether `folder` is listed as `expected` by a child process that can open
        no file at all: only a kept listing can answer there. */
    bool isListedWithoutOpening (const juce::File& folder, const Entries& expected)
    {
        const auto status = runInChild ([&]
        {
            // Every descriptor below the one /dev/null gets is in use. After closing it, a limit
            // of that number leaves no free slot below the limit, so every later open fails. With
            // 0 to 4 in use, /dev/null gets 5 and the limit becomes 5.
            const auto lowestFree = ::open ("/dev/null", O_RDONLY);
            // Exit code 2 marks a child that could not even set up, and the parent counts it as
            // not listed.
            if (lowestFree < 0)
                ::_exit (2);

            ::close (lowestFree);
            const rlimit noMoreFiles { (rlim_t) lowestFree, (rlim_t) lowestFree };
            ::setrlimit (RLIMIT_NOFILE, &noMoreFiles);

            std::vector<FolderListing::Entry> entries;
            // Any read that must open the folder fails here, so success with the expected entries
            // means the listing came from memory. _exit skips exit handlers and static destructors
            // in the child.
            const auto found = FolderListing::read (folder.getFullPathName(), nullptr, entries);
            ::_exit (found && sorted (entries) == expected ? 0 : 1);
        });

        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }

    class FolderListingTest : public ::testing::Test
    {
    protected:
        /** A fresh folder holding one preset, "a.zv3pre". */
        juce::File makeFolder (const juce::String& name)
        {
            const auto folder = folders.root.getChildFile (name);
            folder.createDirectory();
            folder.getChildFile ("a.zv3pre").replaceWithText ("a");
            return folder;
        }

        bool listingsCanBeKept() const  { return FolderListing::canKeepListingsOf (folders.root.getFullPathName()); }

        ScopedTestFolders folders;
    };
}

TEST_F (FolderListingTest, ListsEveryEntryWithItsKindFollowingLinksAndWalksAFolderOnce)
{
    // Read once on a clock that lets the listing be kept and read again from it.
    const std::pair<const char*, FolderListing::Clock> clocks[] = { { "real clock", nullptr },
                                                                     { "listing kept", oneSecondAhead } };

    // With oneSecondAhead, the second pass may be answered from the listing kept by the first, so
    // both ways must list the same.
    for (const auto& [what, clock] : clocks)
    {
        SCOPED_TRACE (what);
        const ScopedClock scopedClock (clock);
        const auto folder = makeFolder (what);
        folder.getChildFile ("sub").createDirectory();
        folder.getChildFile ("...").replaceWithText ("dots only");

        // The framework's own walk does not see it either, so the test folders'
        // removal would leave it behind.
        struct RemovedAtEnd { juce::File file; ~RemovedAtEnd() { file.deleteFile(); } } dots { folder.getChildFile ("...") };
        // A link to a folder is listed as a folder and a link to a file as a file. The broken
        // link, whose target does not exist, is still listed, as a non-folder.
        link (folder.getChildFile ("sub"), folder.getChildFile ("to sub"));
        link (folder.getChildFile ("a.zv3pre"), folder.getChildFile ("to a"));
        link (folder.getChildFile ("nowhere"), folder.getChildFile ("broken"));

        const Entries expected { { "a.zv3pre", false }, { "broken", false }, { "sub", true },
                                 { "to a", false }, { "to sub", true } };

        for (int pass = 0; pass < 2; ++pass)
        {
            EXPECT_EQ (read (folder), expected) << "pass " << pass;

            // walked is fresh each pass. Reading sub records its identity; reaching it again
            // through "to sub" is refused as the same folder, leaving one identity.
            std::vector<FolderListing::Identity> walked;
            std::vector<FolderListing::Entry> entries;
            EXPECT_TRUE (FolderListing::read (folder.getChildFile ("sub").getFullPathName(), &walked, entries));
            EXPECT_FALSE (FolderListing::read (folder.getChildFile ("to sub").getFullPathName(), &walked, entries))
                << "the same folder reached through a link, pass " << pass;
            EXPECT_EQ (walked.size(), 1u);
        }
    }
}

TEST_F (FolderListingTest, AFolderChangedJustAfterAReadIsReadAgain)
{
    // On the real clock a folder that has just changed is read in full again, as
    // a change in the same tick of the file system's clock leaves its times as
    // they were.
    struct Case { const char* what; std::function<void (const juce::File&)> change; Entries expected; };
    const Case cases[] = {
        { "preset added", [] (const juce::File& f) { f.getChildFile ("b.zv3pre").replaceWithText ("b"); },
          { { "a.zv3pre", false }, { "b.zv3pre", false } } },
        { "preset removed", [] (const juce::File& f) { f.getChildFile ("a.zv3pre").deleteFile(); }, {} },
        { "preset renamed", [] (const juce::File& f) { f.getChildFile ("a.zv3pre").moveFileTo (f.getChildFile ("c.zv3pre")); },
          { { "c.zv3pre", false } } },
        { "folder added", [] (const juce::File& f) { f.getChildFile ("d").createDirectory(); },
          { { "a.zv3pre", false }, { "d", true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = makeFolder (c.what);
        EXPECT_EQ (read (folder), Entries ({ { "a.zv3pre", false } }));

        // The change follows the first read at once, within the same tick of the file system's
        // clock, yet the second read must show it.
        c.change (folder);
        EXPECT_EQ (read (folder), c.expected);
    }
}

TEST_F (FolderListingTest, AKeptListingGivesWayToEveryChange)
{
    if (! listingsCanBeKept())
        GTEST_SKIP() << "the temporary folder's file system keeps no listings";

    // Every listing counts as settled; the folder's modification time is set an
    // hour back first, so that the change stamps a time of its own.
    const ScopedClock clock (oneSecondAhead);
    // An hour back gives each change a modification time clearly apart from the one the kept
    // listing was made with.
    const auto hourAgo = std::time (nullptr) - 3600;

    struct Case { const char* what; std::function<void (const juce::File& folder, const juce::File& target)> change; Entries expected; };
    const Case cases[] = {
        { "preset added", [] (const juce::File& f, const juce::File&) { f.getChildFile ("b.zv3pre").replaceWithText ("b"); },
          { { "a.zv3pre", false }, { "b.zv3pre", false }, { "link", false } } },
        { "preset removed", [] (const juce::File& f, const juce::File&) { f.getChildFile ("a.zv3pre").deleteFile(); },
          { { "link", false } } },
        { "preset renamed", [] (const juce::File& f, const juce::File&) { f.getChildFile ("a.zv3pre").moveFileTo (f.getChildFile ("c.zv3pre")); },
          { { "c.zv3pre", false }, { "link", false } } },
        { "folder replaced by another of that name", [] (const juce::File& f, const juce::File&)
          {
              // The folder is moved aside and a new one made at its path (createDirectory makes
              // the missing parent), so the path is the same and only the folder differs.
              f.moveFileTo (f.getSiblingFile (f.getFileName() + " old"));
              f.getChildFile ("e").createDirectory();
          },
          { { "e", true } } },
        { "the link's target became a folder", [] (const juce::File&, const juce::File& t)
          {
              // The folder itself is untouched here; only the kind of the link's target changes,
              // and the kept listing must still give way.
              t.deleteFile();
              t.createDirectory();
          },
          { { "a.zv3pre", false }, { "link", true } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto folder = makeFolder (c.what);
        const auto target = folders.root.getChildFile (juce::String (c.what) + " target");
        target.replaceWithText ("t");
        link (target, folder.getChildFile ("link"));
        // Nonzero nanoseconds make the time look like a finely stamped file system's, unlike the
        // whole-second case of the next test.
        setModified (folder, hourAgo, 123456789);

        const Entries before { { "a.zv3pre", false }, { "link", false } };
        ASSERT_EQ (read (folder), before);
        // The case stops if nothing was kept, since the change would then say nothing about kept
        // listings.
        ASSERT_TRUE (isListedWithoutOpening (folder, before)) << "the listing was not kept";

        c.change (folder, target);
        EXPECT_EQ (read (folder), c.expected);
    }
}

TEST_F (FolderListingTest, AListingIsKeptOnlyOnceTheFolderHasSettled)
{
    if (! listingsCanBeKept())
        GTEST_SKIP() << "the temporary folder's file system keeps no listings";

    // A file system that stamps whole seconds only (its times have no
    // nanoseconds) has to wait longer than one the kernel stamps finely.
    enum class Times { asMade, wholeSeconds };
    struct Case { const char* what; FolderListing::Clock clock; Times times; bool kept; };
    // Fine times are kept one second after the read but not at once. Whole-second times, even an
    // hour old, are not kept after one second, only after three.
    const Case cases[] = {
        { "read just after it was made", nullptr, Times::asMade, false },
        { "read a second later", oneSecondAhead, Times::asMade, true },
        { "whole-second times, read a second later", oneSecondAhead, Times::wholeSeconds, false },
        { "whole-second times, read three seconds later", threeSecondsAhead, Times::wholeSeconds, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const ScopedClock clock (c.clock);
        const auto folder = makeFolder (c.what);

        if (c.times == Times::wholeSeconds)
            setModified (folder, std::time (nullptr) - 3600, 0);

        const Entries entries { { "a.zv3pre", false } };
        EXPECT_EQ (read (folder), entries);
        EXPECT_EQ (isListedWithoutOpening (folder, entries), c.kept);
    }
}

TEST_F (FolderListingTest, TheSystemsOwnFileSystemsAreToldFromOrdinaryFolders)
{
    const auto linkToProc = folders.root.getChildFile ("processes");
    ASSERT_EQ (::symlink ("/proc", linkToProc.getFullPathName().toRawUTF8()), 0);

    struct stat dev {}, root {};
    // /dev counts as a system file system only when its device number differs from the root's,
    // that is, when it is mounted apart.
    const auto devIsOwnFileSystem = ::stat ("/dev", &dev) == 0 && ::stat ("/", &root) == 0 && dev.st_dev != root.st_dev;

    struct Case { juce::String folder; bool system; };
    // A link to /proc counts as /proc, so the check goes by where a path leads, not by its name.
    const Case cases[] = {
        { "/proc", true }, { "/proc/self", true }, { "/sys", true }, { "/sys/kernel", true },
        { linkToProc.getFullPathName(), true },
        { "/dev", devIsOwnFileSystem },
        { "/", false }, { "/usr", false }, { folders.root.getFullPathName(), false }, { folders.home.getFullPathName(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FolderListing::isOnSystemFileSystem (c.folder), c.system) << c.folder;
}
