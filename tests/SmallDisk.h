#pragma once

#include <juce_core/juce_core.h>

#include "core/platform/WholeFileWriter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

/** A tmpfs of `bytes` mounted on `folder` for the life of the object, where the
    system lets the test mount one (as root, or with the right to mount);
    mounted() says whether it is, and a test skips the case when it is not. The
    disk is unmounted afterwards, and the folder removed when it was made here. */
class ScopedSmallDisk
{
public:
    ScopedSmallDisk (const juce::File& folderToMount, size_t bytes, bool readOnly = false)
        : folder (folderToMount), madeFolder (! folderToMount.isDirectory())
    {
        folder.createDirectory();
        const auto options = "size=" + juce::String ((juce::int64) bytes) + ",mode=0755";
        mountedHere = ::mount ("zv3-small-disk", folder.getFullPathName().toRawUTF8(), "tmpfs",
                               readOnly ? MS_RDONLY : 0, options.toRawUTF8()) == 0;
    }

    ~ScopedSmallDisk()
    {
        if (mountedHere && ::umount2 (folder.getFullPathName().toRawUTF8(), 0) != 0)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);

        if (madeFolder)
            folder.deleteRecursively();
    }

    bool mounted() const noexcept   { return mountedHere; }

    juce::int64 freeBytes() const
    {
        struct statvfs info;
        return ::statvfs (folder.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::int64) info.f_bavail * (juce::int64) info.f_frsize
                                                                            : -1;
    }

    /** Fills the disk with a hidden file until `bytes` (whole pages) are free. */
    bool leaveFree (juce::int64 bytes)
    {
        const auto fill = freeBytes() - bytes;
        if (fill < 0)
            return false;

        juce::MemoryBlock filler ((size_t) fill, true);
        return folder.getChildFile (".filler").replaceWithData (filler.getData(), filler.getSize()) && freeBytes() == bytes;
    }

private:
    juce::File folder;
    bool madeFolder, mountedHere = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedSmallDisk)
};

/** Makes WholeFileWriter's writes behave, for the life of the object, as the
    kernel's do on a disk with `room` bytes left: each call takes at most
    `perCall` bytes and returns that short count, and once the room is used up
    a call fails with ENOSPC. With `interrupted` every other call first fails
    with EINTR, as a call a signal cut short does. */
class ScopedShortWrites
{
public:
    ScopedShortWrites (size_t room, size_t perCall, bool interrupted = false)
        : seam (&writeSome)
    {
        roomLeft = room;
        largestCall = perCall;
        interrupt = interrupted;
        calls = 0;
    }

    /** How often the writer handed bytes over (EINTR calls included). */
    static int callsMade() noexcept   { return calls; }

private:
    static ssize_t writeSome (int fd, const void* data, size_t numBytes)
    {
        ++calls;

        if (interrupt && calls % 2 == 1)
        {
            errno = EINTR;
            return -1;
        }

        if (roomLeft == 0)
        {
            errno = ENOSPC;
            return -1;
        }

        const auto written = ::write (fd, data, std::min ({ numBytes, (size_t) roomLeft, (size_t) largestCall }));
        if (written > 0)
            roomLeft -= (size_t) written;
        return written;
    }

    static inline std::atomic<size_t> roomLeft { 0 }, largestCall { 0 };
    static inline std::atomic<bool> interrupt { false };
    static inline std::atomic<int> calls { 0 };

    WholeFileWriter::ScopedWriteCall seam;

    JUCE_DECLARE_NON_COPYABLE (ScopedShortWrites)
};
