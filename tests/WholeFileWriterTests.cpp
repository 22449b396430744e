// Files written whole or not at all: short counts, interrupted calls and a full
// disk, made by the write seam and by a small tmpfs where the test may mount one;
// a flush, close or rename that fails, made by the seams of those calls.

#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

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

    /** The files below `folder` that this process still has open. */
    juce::StringArray openFilesIn (const juce::File& folder)
    {
        juce::StringArray open;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*", juce::File::findFilesAndDirectories))
        {
            char path[4096];
            const auto length = ::readlink (entry.getFile().getFullPathName().toRawUTF8(), path, sizeof (path) - 1);
            if (length > 0 && juce::String::fromUTF8 (path, (int) length).startsWith (folder.getFullPathName() + "/"))
                open.add (juce::String::fromUTF8 (path, (int) length));
        }
        return open;
    }

    /** The call of the writer's that fails, if any. */
    enum class WriterCall { none, fileFlush, fileClose, rename, folderFlush };

    /** Makes the writer's `call` fail with `error` its first `times` times, for
        the life of the object, as the kernel's does on a failing disk or a
        network file system; every other call is the system's own. A close that
        fails has closed the descriptor all the same, as on Linux. */
    class ScopedFailingWriterCall
    {
    public:
        ScopedFailingWriterCall (WriterCall call, int error, int times)
            : flushSeam (&flush), closeSeam (&close), renameSeam (&rename)
        {
            failing = call;
            failWith = error;
            failuresLeft = times;
            failures = 0;
        }

        /** How often the call failed. */
        static int failuresMade() noexcept   { return failures; }

    private:
        static bool isFolder (int fd)
        {
            struct stat info {};
            return ::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode);
        }

        /** Whether this call of `call` on `fd` (-1: not a descriptor's) fails. */
        static bool fails (WriterCall call, int fd)
        {
            const auto which = call == WriterCall::fileFlush && fd >= 0 && isFolder (fd) ? WriterCall::folderFlush : call;
            if (which != failing || failuresLeft == 0)
                return false;

            --failuresLeft;
            ++failures;
            return true;
        }

        static int flush (int fd)
        {
            if (! fails (WriterCall::fileFlush, fd))
                return ::fsync (fd);

            errno = failWith;
            return -1;
        }

        static int close (int fd)
        {
            const auto closing = ! isFolder (fd) && fails (WriterCall::fileClose, fd);
            const auto result = ::close (fd);
            if (! closing)
                return result;

            errno = failWith;
            return -1;
        }

        static int rename (const char* from, const char* to)
        {
            if (! fails (WriterCall::rename, -1))
                return std::rename (from, to);

            errno = failWith;
            return -1;
        }

        static inline std::atomic<WriterCall> failing { WriterCall::none };
        static inline std::atomic<int> failWith { 0 }, failuresLeft { 0 }, failures { 0 };

        WholeFileWriter::ScopedSyncCall flushSeam;
        WholeFileWriter::ScopedCloseCall closeSeam;
        WholeFileWriter::ScopedRenameCall renameSeam;

        JUCE_DECLARE_NON_COPYABLE (ScopedFailingWriterCall)
    };
}

TEST (WholeFileWriter, EveryByteGoesOutOrTheOldFileStaysAndTheReasonIsSaid)
{
    ScopedTestFolders folders;
    const auto folder = folders.root.getChildFile ("files");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("Mine.zv3pre");
    const auto oldBytes = lettersOfLength (5000);
    const auto newBytes = lettersOfLength (4414);

    // What the writes do (the room left on the disk, the most bytes a call
    // takes, whether every other call is interrupted), and which later call of
    // the writer's fails, with what error and how often. The reasons as the C
    // library words them, for the errors these calls give on a full disk, a
    // failing one and network file systems.
    struct Writes { size_t room, perCall; bool interrupted; };
    struct Failure { WriterCall call; int error, times; };
    struct Case { const char* what; Writes writes; Failure failure; bool whole; const char* reason; };
    constexpr size_t roomy = 1 << 20;
    constexpr Writes spare { roomy, roomy, false };
    constexpr Failure none { WriterCall::none, 0, 0 };
    const Case cases[] =
    {
        { "room to spare, one call",              spare,                    none, true,  "" },
        { "room to spare, 7 bytes a call",        { roomy, 7, false },      none, true,  "" },
        { "every other call interrupted",         { roomy, 1000, true },    none, true,  "" },
        { "exactly the room needed",              { 4414, 4096, false },    none, true,  "" },
        { "4,096 bytes free: one short count",    { 4096, roomy, false },   none, false, "No space left on device" },
        { "4,096 bytes free, interrupted calls",  { 4096, 512, true },      none, false, "No space left on device" },
        { "one byte short",                       { 4413, 4413, false },    none, false, "No space left on device" },
        { "no room at all",                       { 0, roomy, false },      none, false, "No space left on device" },

        { "flush: the disk fails",                spare, { WriterCall::fileFlush, EIO, 1 },    false, "Input/output error" },
        { "flush: the disk fills as bytes go out", spare, { WriterCall::fileFlush, ENOSPC, 1 }, false, "No space left on device" },
        { "flush interrupted twice, then done",   spare, { WriterCall::fileFlush, EINTR, 2 },  true,  "" },
        { "close: the bytes cannot be written back", spare, { WriterCall::fileClose, EIO, 1 }, false, "Input/output error" },
        { "close: the server's quota is used up", spare, { WriterCall::fileClose, EDQUOT, 1 }, false, "Disk quota exceeded" },
        // An interrupted close has closed the file, whose bytes were flushed.
        { "close interrupted",                    spare, { WriterCall::fileClose, EINTR, 1 },  true,  "" },
        { "rename: the disk fails",               spare, { WriterCall::rename, EIO, 1 },       false, "Input/output error" },
        { "rename: the file system went read-only", spare, { WriterCall::rename, EROFS, 1 },   false, "Read-only file system" },
        { "rename: the folder cannot grow",       spare, { WriterCall::rename, ENOSPC, 1 },    false, "No space left on device" },
        // The file has its name and its bytes: the save is done (the writer's
        // class comment says why), whatever becomes of the folder's flush.
        { "folder flush: the disk fails",         spare, { WriterCall::folderFlush, EIO, 1 },    true, "" },
        { "folder flush: the file system cannot", spare, { WriterCall::folderFlush, EINVAL, 1 }, true, "" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));

        juce::Result result = juce::Result::ok();
        {
            ScopedShortWrites disk (c.writes.room, c.writes.perCall, c.writes.interrupted);
            ScopedFailingWriterCall failing (c.failure.call, c.failure.error, c.failure.times);
            result = WholeFileWriter::write (target, newBytes);
            EXPECT_EQ (ScopedFailingWriterCall::failuresMade(), c.failure.times) << c.what << ": the call must really fail";
        }

        EXPECT_EQ (result.wasOk(), c.whole) << c.what << ": " << result.getErrorMessage();
        EXPECT_EQ (result.getErrorMessage().toStdString(), c.reason) << c.what;
        const auto bytes = fileBytesOf (target);
        EXPECT_TRUE (bytes == (c.whole ? newBytes : oldBytes))
            << c.what << ": the target holds " << bytes.getSize() << " bytes, not the " << (c.whole ? "new" : "old") << " file";
        EXPECT_EQ (entryNamesIn (folder).joinIntoString (", "), "Mine.zv3pre") << c.what << ": the temporary file is gone";
        EXPECT_EQ (openFilesIn (folder).joinIntoString (", "), "") << c.what << ": no file is left open";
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
