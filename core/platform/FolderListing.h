#pragma once

#include <juce_core/juce_core.h>

#include <ctime>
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
    };

    using Identity = std::pair<dev_t, ino_t>;

    /** The entries of `folder` in the order the system lists them, leaving out
        names of dots only. Links are followed; a link that leads nowhere counts
        as a file. The kind of an entry comes with the listing, so only links and
        entries of unknown kind are looked up (each time, kept listing or not).

        False when the folder cannot be opened, or when `walked` is given and
        already holds the folder (reached again through a link); otherwise the
        folder is added to `walked`. */
    static bool read (const juce::String& folder, std::vector<Identity>* walked, std::vector<Entry>& entries);

    /** Whether listings of `folder` may be kept at all: whether it lies on a
        local file system whose times the kernel stamps to the nanosecond. */
    static bool canKeepListingsOf (const juce::String& folder);

    /** The clock whose reading counts as the moment a read starts: the real
        time unless another is put in place (null puts the real one back). A
        test puts one ahead of time to have folders it has just made count as
        settled. */
    using Clock = timespec (*)();
    static void setClock (Clock clockToUse);
};
