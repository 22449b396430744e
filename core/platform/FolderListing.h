#pragma once

#include <juce_core/juce_core.h>

#include <ctime>
#include <limits>
#include <sys/types.h>
#include <utility>
#include <vector>

/** A folder's entries as the preset scan reads them.

    Why: every new instance scans the preset folders, and a host opening a
    session creates many. The framework's iterator and the C library's folder
    reader ask the system several questions per folder and per entry; here a
    folder is read with one opening, one identity check and the raw listing,
    and a listing is kept (one per folder, process-wide, behind a lock of its
    own) for as long as the folder is the one read then. A kept listing costs
    one look-up of the folder.

    A folder counts as unchanged while its device, inode, mode, size, and
    modification and status-change times are. Adding, removing or renaming an
    entry changes both times; so a listing is kept only when both lie clearly
    before the moment it was read (a change in the same tick of the file
    system's clock would leave them as they were), and only on local file
    systems whose times the kernel stamps to the nanosecond. Never used on the
    audio thread.
*/
class FolderListing
{
public:
    struct Entry
    {
        juce::String name;
        bool isFolder = false;
        bool isLink = false;   // a symbolic link; isFolder then tells what it leads to
    };

    using Identity = std::pair<dev_t, ino_t>;

    /** What a folder was when it was read, to tell later whether it is still
        the same folder with the same entries (see isUnchanged). */
    struct Stamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        mode_t mode = 0;
        off_t size = 0;
        timespec modified {}, changed {};
        bool settled = false;   // its times lay clearly before the read: a later change must show
    };

    /** The entries of `folder` in the order the system lists them, leaving out
        names of dots only. Links are followed; a link that leads nowhere counts
        as a file. The kind of an entry comes with the listing, so only links and
        entries of unknown kind are looked up (each time, kept listing or not).

        False when the folder cannot be opened, or when `walked` is given and
        already holds the folder (reached again through a link); otherwise the
        folder is added to `walked`.

        At most `maxEntries` entries are listed (a listing cut short is not
        kept). When `stamp` is given it receives what the folder was at the
        read, also when it could not be read. */
    static bool read (const juce::String& folder, std::vector<Identity>* walked, std::vector<Entry>& entries,
                      Stamp* stamp = nullptr, size_t maxEntries = std::numeric_limits<size_t>::max());

    /** Whether `folder` is, for certain, what it was when `stamp` was taken:
        the same folder, not changed since, and settled then; or missing then
        and now. One look-up of the folder. */
    static bool isUnchanged (const juce::String& folder, const Stamp& stamp);

    /** Whether listings of `folder` may be kept at all: whether it lies on a
        local file system whose times the kernel stamps to the nanosecond. */
    static bool canKeepListingsOf (const juce::String& folder);

    /** Whether `folder` lies on one of the system's own file systems: the
        processes' (/proc), the kernel's and devices' (/sys, /dev) and their
        like, told by the file system's type, or by being on the file system
        mounted at /proc, /sys or /dev. Nothing there is a user's file. */
    static bool isOnSystemFileSystem (const juce::String& folder);

    /** The clock whose reading counts as the moment a read starts: the real
        time unless another is put in place (null puts the real one back). A
        test puts one ahead of time to have folders it has just made count as
        settled. */
    using Clock = timespec (*)();
    static void setClock (Clock clockToUse);
};
