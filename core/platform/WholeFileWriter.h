#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include <sys/types.h>

/** Writes a file whole or not at all.

    The bytes go to a hidden temporary file beside the target; every byte is
    counted (a short write goes on with the rest, an interrupted one is
    repeated), the file is flushed to the disk, and only then is it renamed over
    the target. When anything fails the target stays as it was, the temporary
    file is removed, and the result names the system's reason ("No space left on
    device").

    The framework's file stream is not used for this: it drops the count a short
    write returns and reports only a call that failed outright, so on a nearly
    full disk it ends with part of the file and no error.

    Once the file has its name, its folder is flushed too, so that the new name
    outlasts a power cut; when that flush fails the write still succeeds: the
    target already holds the new bytes, whole and flushed, and the old ones are
    gone, so a failure would tell the user that the old file is still there and
    have them save again for nothing. Until the folder reaches the disk a power
    cut can at worst bring the old file back, whole. Some file systems cannot
    flush a folder at all ("Invalid argument"); a failure there would fail every
    save.

    Any thread; nothing is shared but the system calls that tests replace.
*/
class WholeFileWriter
{
public:
    static juce::Result write (const juce::File& target, const void* data, size_t numBytes);
    static juce::Result write (const juce::File& target, const juce::MemoryBlock& data);

    /** `text` as UTF-8, without a byte-order mark. */
    static juce::Result writeText (const juce::File& target, const juce::String& text);

    /** What hands the bytes to the kernel, flushes the file (and its folder),
        closes it and gives it its name: the system's own calls, unless a test
        puts in others to make the kernel's short counts and errors happen. */
    using WriteCall = ssize_t (*) (int fd, const void* data, size_t numBytes);
    using SyncCall = int (*) (int fd);
    using CloseCall = int (*) (int fd);
    using RenameCall = int (*) (const char* from, const char* to);

private:
    static std::atomic<WriteCall> writeCall;
    static std::atomic<SyncCall> syncCall;
    static std::atomic<CloseCall> closeCall;
    static std::atomic<RenameCall> renameCall;

public:
    /** Replaces one of the calls above for the life of the object (tests only). */
    template <typename Call, std::atomic<Call>& slot>
    class ScopedCall
    {
    public:
        explicit ScopedCall (Call replacement) noexcept   : previous (slot.exchange (replacement)) {}
        ~ScopedCall()                                     { slot.store (previous); }

    private:
        Call previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedCall)
    };

    /** ::write */
    using ScopedWriteCall = ScopedCall<WriteCall, writeCall>;
    /** ::fsync, of the temporary file and, once it has its name, of its folder */
    using ScopedSyncCall = ScopedCall<SyncCall, syncCall>;
    /** ::close, of the temporary file and of the folder */
    using ScopedCloseCall = ScopedCall<CloseCall, closeCall>;
    /** std::rename of the temporary file over the target */
    using ScopedRenameCall = ScopedCall<RenameCall, renameCall>;

    /** How the temporary file's name begins: hidden, and ending in ".tmp", the
        suffix of no file the plug-in lists, so one a crash left behind is never
        taken for a preset or a curve. */
    static constexpr const char* temporaryPrefix = ".zv3-";
};
