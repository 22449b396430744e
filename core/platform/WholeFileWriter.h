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

    Any thread; nothing is shared but the write call that tests replace.
*/
class WholeFileWriter
{
public:
    static juce::Result write (const juce::File& target, const void* data, size_t numBytes);
    static juce::Result write (const juce::File& target, const juce::MemoryBlock& data);

    /** `text` as UTF-8, without a byte-order mark. */
    static juce::Result writeText (const juce::File& target, const juce::String& text);

    /** What hands the bytes to the kernel: ::write, unless a test puts in
        another to make the kernel's short counts and errors happen. */
    using WriteCall = ssize_t (*) (int fd, const void* data, size_t numBytes);

    /** Replaces the write call for the life of the object (tests only). */
    class ScopedWriteCall
    {
    public:
        explicit ScopedWriteCall (WriteCall replacement) noexcept   : previous (writeCall.exchange (replacement)) {}
        ~ScopedWriteCall()                                          { writeCall.store (previous); }

    private:
        WriteCall previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedWriteCall)
    };

    /** How the temporary file's name begins: hidden, and ending in ".tmp", the
        suffix of no file the plug-in lists, so one a crash left behind is never
        taken for a preset or a curve. */
    static constexpr const char* temporaryPrefix = ".zv3-";

private:
    static std::atomic<WriteCall> writeCall;
};
