#include "WholeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

std::atomic<WholeFileWriter::WriteCall> WholeFileWriter::writeCall { &::write };
std::atomic<WholeFileWriter::SyncCall> WholeFileWriter::syncCall { &::fsync };
std::atomic<WholeFileWriter::CloseCall> WholeFileWriter::closeCall { &::close };
std::atomic<WholeFileWriter::RenameCall> WholeFileWriter::renameCall { &std::rename };

namespace
{
    juce::Result failureFromErrno (int error)
    {
        return juce::Result::fail (std::strerror (error));
    }

    /** 0 when every byte went out, else the errno of the call that failed. */
    int writeEveryByte (WholeFileWriter::WriteCall call, int fd, const char* data, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto written = call (fd, data, numBytes);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return errno;
            }

            // A regular file takes at least one byte unless it cannot take
            // any: the kernel says so with ENOSPC on the next call, but a
            // call that took nothing and named no error must not loop.
            if (written == 0)
                return ENOSPC;

            data += written;
            numBytes -= (size_t) written;
        }

        return 0;
    }

    int closeDescriptor (WholeFileWriter::CloseCall call, int fd)
    {
        // After an interrupted close the descriptor is gone on Linux: never
        // close it twice.
        return call (fd) == 0 || errno == EINTR ? 0 : errno;
    }
}

juce::Result WholeFileWriter::write (const juce::File& target, const void* data, size_t numBytes)
{
    // The name is made of the folder's path as text: the framework's child
    // lookup would read a name like "~root" or ".." as a path of its own.
    const auto folder = target.getParentDirectory().getFullPathName();
    juce::String temporaryPath;
    int fd = -1;

    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        temporaryPath = folder + "/" + temporaryPrefix
                        + juce::Uuid().toString() + ".tmp";
        fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd < 0 && errno != EEXIST && errno != EINTR)
            break;
    }

    if (fd < 0)
        return failureFromErrno (errno);

    auto error = writeEveryByte (writeCall.load(), fd, static_cast<const char*> (data), numBytes);

    const auto flush = syncCall.load();
    const auto closeFile = closeCall.load();

    if (error == 0)
        while (flush (fd) != 0)
            if (errno != EINTR)
            {
                error = errno;
                break;
            }

    // Some file systems report a full disk only when the file is closed.
    const auto closeError = closeDescriptor (closeFile, fd);
    if (error == 0)
        error = closeError;

    if (error == 0 && renameCall.load() (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        error = errno;

    if (error != 0)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return failureFromErrno (error);
    }

    // The new name is on the disk too once its folder is flushed; a folder
    // that cannot be opened or flushed leaves the file written all the same
    // (the class's comment says why that is no failure).
    const auto folderFd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0)
    {
        flush (folderFd);
        closeFile (folderFd);
    }

    return juce::Result::ok();
}

juce::Result WholeFileWriter::write (const juce::File& target, const juce::MemoryBlock& data)
{
    return write (target, data.getData(), data.getSize());
}

juce::Result WholeFileWriter::writeText (const juce::File& target, const juce::String& text)
{
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
