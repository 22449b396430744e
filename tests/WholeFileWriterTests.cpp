// Files written whole or not at all: short counts, interrupted calls and a full
// disk, made by the write seam and by a small tmpfs where the test may mount one.

#include <gtest/gtest.h>

#include "core/platform/WholeFileWriter.h"
#include "SmallDisk.h"
#include "TestEnvironment.h"

namespace
{
    juce::MemoryBlock lettersOfLength (size_t size)
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) ('a' + (char) (i % 26));
        return block;
    }

    /** Every name in a folder, the hidden ones included. */
    juce::StringArray entryNamesIn (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    }
}

TEST (WholeFileWriter, ShortCountsAndInterruptedCallsWriteEveryByteOrLeaveTheOldFile)
{
    ScopedTestFolders folders;
    const auto folder = folders.root.getChildFile ("files");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("Mine.zv3pre");
    const auto oldBytes = lettersOfLength (5000);
    const auto newBytes = lettersOfLength (4414);

    struct Case { const char* what; size_t room, perCall; bool interrupted, whole; };
    const Case cases[] =
    {
        { "room to spare, one call",              1 << 20, 1 << 20, false, true },
        { "room to spare, 7 bytes a call",        1 << 20, 7,       false, true },
        { "every other call interrupted",         1 << 20, 1000,    true,  true },
        { "exactly the room needed",              4414,    4096,    false, true },
        { "4,096 bytes free: one short count",    4096,    1 << 20, false, false },
        { "4,096 bytes free, interrupted calls",  4096,    512,     true,  false },
        { "one byte short",                       4413,    4413,    false, false },
        { "no room at all",                       0,       1 << 20, false, false },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));

        juce::Result result = juce::Result::ok();
        {
            ScopedShortWrites disk (c.room, c.perCall, c.interrupted);
            result = WholeFileWriter::write (target, newBytes);
        }

        EXPECT_EQ (result.wasOk(), c.whole) << c.what << ": " << result.getErrorMessage();
        EXPECT_EQ (fileBytesOf (target), c.whole ? newBytes : oldBytes) << c.what;
        EXPECT_EQ (entryNamesIn (folder), juce::StringArray ("Mine.zv3pre")) << c.what << ": the temporary file is gone";

        EXPECT_EQ (result.getErrorMessage(), c.whole ? "" : "No space left on device") << c.what;
    }
}

TEST (WholeFileWriter, AFileThatCannotBeMadeSaysWhyAndLeavesNothing)
{
    ScopedTestFolders folders;
    const auto inTheWay = folders.root.getChildFile ("in the way");
    ASSERT_TRUE (inTheWay.replaceWithText ("a file, not a folder"));
    const auto folder = folders.root.getChildFile ("files");
    ASSERT_TRUE (folder.getChildFile ("Busy.zv3curve").createDirectory());

    struct Case { const char* what; juce::File target; const char* reason; };
    const Case cases[] =
    {
        { "its folder is a file",       inTheWay.getChildFile ("Mine.zv3pre"),   "Not a directory" },
        { "its folder is missing",      folders.root.getChildFile ("gone/x.mid"), "No such file or directory" },
        { "a folder has its name",      folder.getChildFile ("Busy.zv3curve"),   "Is a directory" },
    };

    for (const auto& c : cases)
    {
        const auto result = WholeFileWriter::writeText (c.target, "0,0|1,1");
        EXPECT_EQ (result.getErrorMessage(), c.reason) << c.what;
    }

    EXPECT_EQ (inTheWay.loadFileAsString(), "a file, not a folder");
    EXPECT_EQ (entryNamesIn (folder), juce::StringArray ("Busy.zv3curve"));
}

TEST (WholeFileWriter, OnANearlyFullDiskTheOldFileStaysAndARoomyOneTakesTheNew)
{
    ScopedTestFolders folders;
    const auto folder = folders.root.getChildFile ("small disk");
    ScopedSmallDisk disk (folder, 64 * 1024);
    if (! disk.mounted())
        GTEST_SKIP() << "this system does not let the test mount a tmpfs";

    const auto target = folder.getChildFile ("Mine.zv3pre");
    const auto oldBytes = lettersOfLength (5000);
    const auto newBytes = lettersOfLength (4414);
    ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));
    ASSERT_TRUE (disk.leaveFree (4096));

    const auto full = WholeFileWriter::write (target, newBytes);
    EXPECT_EQ (full.getErrorMessage(), "No space left on device");
    EXPECT_EQ (fileBytesOf (target), oldBytes);
    EXPECT_EQ (entryNamesIn (folder), juce::StringArray (".filler", "Mine.zv3pre"));

    // With room again the new file replaces the old one whole.
    ASSERT_TRUE (folder.getChildFile (".filler").deleteFile());
    EXPECT_TRUE (WholeFileWriter::write (target, newBytes).wasOk());
    EXPECT_EQ (fileBytesOf (target), newBytes);
    EXPECT_EQ (entryNamesIn (folder), juce::StringArray ("Mine.zv3pre"));
}
