#include "FolderListing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>

namespace
{
    struct KeptEntry
    {
        FolderListing::Entry entry;
        bool lookedUp = false;   // a link or an entry of unknown kind: its kind is asked again
    };

    struct State
    {
        dev_t device = 0;
        ino_t inode = 0;
        mode_t mode = 0;
        off_t size = 0;
        timespec modified {}, changed {};

        static State of (const struct stat& info)
        {
            return { info.st_dev, info.st_ino, info.st_mode, info.st_size, info.st_mtim, info.st_ctim };
        }

        static State of (const FolderListing::Stamp& stamp)
        {
            return { stamp.device, stamp.inode, stamp.mode, stamp.size, stamp.modified, stamp.changed };
        }

        FolderListing::Stamp toStamp (bool settled) const
        {
            FolderListing::Stamp stamp;
            stamp.exists = true;
            stamp.device = device;
            stamp.inode = inode;
            stamp.mode = mode;
            stamp.size = size;
            stamp.modified = modified;
            stamp.changed = changed;
            stamp.settled = settled;
            return stamp;
        }

        bool operator== (const State& other) const
        {
            const auto same = [] (const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
            return device == other.device && inode == other.inode && mode == other.mode && size == other.size
                && same (modified, other.modified) && same (changed, other.changed);
        }
    };

    struct Kept
    {
        State state;
        std::vector<KeptEntry> entries;
    };

    class Cache
    {
    public:
        std::shared_ptr<const Kept> find (const juce::String& folder) const
        {
            const juce::ScopedLock sl (lock);
            const auto found = kept.find (folder);
            return found != kept.end() ? found->second : nullptr;
        }

        void keep (const juce::String& folder, std::shared_ptr<const Kept> listing)
        {
            const juce::ScopedLock sl (lock);

            // A tree of thousands of folders is not kept whole; the next scan
            // reads again what fell out.
            if (kept.size() >= maxFolders && kept.find (folder) == kept.end())
                kept.clear();

            kept[folder] = std::move (listing);
        }

        void forget (const juce::String& folder)
        {
            const juce::ScopedLock sl (lock);
            kept.erase (folder);
        }

    private:
        static constexpr size_t maxFolders = 256;
        juce::CriticalSection lock;
        std::unordered_map<juce::String, std::shared_ptr<const Kept>> kept;   // paths share long beginnings: hashed
    };

    Cache& cache()
    {
        static Cache instance;
        return instance;
    }

    timespec realTime()
    {
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        return now;
    }

    std::atomic<FolderListing::Clock>& currentClock()
    {
        static std::atomic<FolderListing::Clock> clock { realTime };
        return clock;
    }

    bool isFolderAt (const juce::String& path)
    {
        struct stat info;
        return ::stat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode);
    }

    juce::int64 nanoseconds (const timespec& t)
    {
        return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec;
    }

    /** Whether the folder's times lie so far before `readStart` that any later
        change must stamp other times. The kernel stamps with a clock that moves
        in ticks of at most 10 ms; times whose nanoseconds are zero come from a
        file system that keeps whole seconds (or two), and get more room. */
    bool isSettled (const struct stat& info, const timespec& readStart)
    {
        const bool wholeSeconds = info.st_mtim.tv_nsec == 0 || info.st_ctim.tv_nsec == 0;
        const juce::int64 margin = wholeSeconds ? 2500000000 : 50000000;
        const auto latest = std::max (nanoseconds (info.st_mtim), nanoseconds (info.st_ctim));
        return latest + margin < nanoseconds (readStart);
    }

    /** Local file systems whose times the kernel stamps itself, to the
        nanosecond. A network file system may answer a look-up from what it
        remembers, and others keep coarser times: their listings are read
        every time. */
    bool keepsFineTimes (const struct statfs& info)
    {
        switch ((unsigned long) info.f_type)
        {
            case 0xEF53:        // ext2, ext3, ext4
            case 0x58465342:    // xfs
            case 0x9123683E:    // btrfs
            case 0x01021994:    // tmpfs
            case 0xF2F52010:    // f2fs
            case 0x2FC12FC1:    // zfs
            case 0x794C7630:    // overlayfs
                return true;
            default:
                return false;
        }
    }

    /** File systems the kernel makes up of its own objects. */
    bool isSystemFileSystemType (const struct statfs& info)
    {
        switch ((unsigned long) info.f_type)
        {
            case 0x9FA0:        // proc
            case 0x62656572:    // sysfs
            case 0x1CD1:        // devpts
            case 0x27E0EB:      // cgroup
            case 0x63677270:    // cgroup2
            case 0x64626720:    // debugfs
            case 0x74726163:    // tracefs
            case 0x73636673:    // securityfs
            case 0x6165676C:    // pstore
            case 0xCAFE4A11:    // bpf
            case 0x62656570:    // configfs
            case 0x65735543:    // fusectl
            case 0x19800202:    // mqueue
            case 0xF97CFF8C:    // selinuxfs
            case 0xDE5E81E4:    // efivarfs
            case 0x6E736673:    // nsfs
            case 0x42494E4D:    // binfmt_misc
            case 0x67596969:    // rpc_pipefs
                return true;
            default:
                return false;
        }
    }

    bool addToWalked (std::vector<FolderListing::Identity>* walked, const struct stat& info)
    {
        if (walked == nullptr)
            return true;

        const FolderListing::Identity identity { info.st_dev, info.st_ino };
        if (std::find (walked->begin(), walked->end(), identity) != walked->end())
            return false;

        walked->push_back (identity);
        return true;
    }

    void add (const char* rawName, unsigned char type, const juce::String& folder, Kept& listing)
    {
        const juce::String name { juce::CharPointer_UTF8 (rawName) };
        if (name.containsOnly ("."))
            return;

        KeptEntry kept;
        kept.entry.name = name;
        kept.entry.isFolder = type == DT_DIR;
        kept.entry.isLink = type == DT_LNK;
        kept.lookedUp = type == DT_LNK || type == DT_UNKNOWN;

        if (type == DT_UNKNOWN)
        {
            struct stat own;
            kept.entry.isLink = ::lstat ((folder + "/" + name).toRawUTF8(), &own) == 0 && S_ISLNK (own.st_mode);
        }

        if (kept.lookedUp)
            kept.entry.isFolder = isFolderAt (folder + "/" + name);

        listing.entries.push_back (std::move (kept));
    }

    /** Reads the open folder `fd`, whole unless it holds more than
        `maxEntries`; false when it was walked already. */
    bool readOpen (int fd, const juce::String& folder, std::vector<FolderListing::Identity>* walked,
                   const timespec& readStart, std::vector<FolderListing::Entry>& entries,
                   FolderListing::Stamp* stamp, size_t maxEntries)
    {
        struct stat info;
        if (::fstat (fd, &info) != 0)
            return false;

        const auto settled = isSettled (info, readStart);
        if (stamp != nullptr)
            *stamp = State::of (info).toStamp (settled);

        if (! addToWalked (walked, info))
            return false;

        auto listing = std::make_shared<Kept>();
        listing->state = State::of (info);

        constexpr size_t bufferSize = 32768;
        const std::unique_ptr<char[]> buffer (new char[bufferSize]);
        bool whole = true;

        for (;;)
        {
            const auto got = ::getdents64 (fd, buffer.get(), bufferSize);
            if (got <= 0)
                break;

            for (ssize_t offset = 0; offset < got && whole;)
            {
                const auto* found = reinterpret_cast<const struct dirent64*> (buffer.get() + offset);
                offset += found->d_reclen;
                add (found->d_name, found->d_type, folder, *listing);
                whole = listing->entries.size() < maxEntries;
            }

            if (! whole)
                break;
        }

        for (const auto& kept : listing->entries)
            entries.push_back (kept.entry);

        struct statfs fileSystem;

        if (whole && settled && ::fstatfs (fd, &fileSystem) == 0 && keepsFineTimes (fileSystem))
            cache().keep (folder, std::move (listing));
        else
            cache().forget (folder);

        return true;
    }
}

bool FolderListing::read (const juce::String& folder, std::vector<Identity>* walked, std::vector<Entry>& entries,
                          Stamp* stamp, size_t maxEntries)
{
    entries.clear();
    if (stamp != nullptr)
        *stamp = {};

    const auto kept = cache().find (folder);

    if (kept != nullptr)
    {
        struct stat info;

        if (::stat (folder.toRawUTF8(), &info) == 0 && State::of (info) == kept->state)
        {
            // Kept listings are settled ones.
            if (stamp != nullptr)
                *stamp = kept->state.toStamp (true);

            if (! addToWalked (walked, info))
                return false;

            for (const auto& k : kept->entries)
            {
                if (entries.size() >= maxEntries)
                    break;

                auto entry = k.entry;
                if (k.lookedUp)
                    entry.isFolder = isFolderAt (folder + "/" + entry.name);
                entries.push_back (std::move (entry));
            }

            return true;
        }
    }

    const auto readStart = currentClock().load()();

    const auto fd = ::open (folder.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);

    if (fd < 0)
    {
        if (kept != nullptr)
            cache().forget (folder);

        // A folder that is missing stays missing until something makes it.
        struct stat info;
        if (stamp != nullptr && ::stat (folder.toRawUTF8(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR))
            stamp->settled = true;

        return false;
    }

    const auto found = readOpen (fd, folder, walked, readStart, entries, stamp, maxEntries);
    ::close (fd);
    return found;
}

bool FolderListing::isUnchanged (const juce::String& folder, const Stamp& stamp)
{
    if (! stamp.settled)
        return false;

    struct stat info;
    if (::stat (folder.toRawUTF8(), &info) != 0)
        return ! stamp.exists && (errno == ENOENT || errno == ENOTDIR);

    return stamp.exists && State::of (info) == State::of (stamp);
}

bool FolderListing::canKeepListingsOf (const juce::String& folder)
{
    struct statfs fileSystem;
    return ::statfs (folder.toRawUTF8(), &fileSystem) == 0 && keepsFineTimes (fileSystem);
}

void FolderListing::setClock (Clock clockToUse)
{
    currentClock() = clockToUse != nullptr ? clockToUse : realTime;
}

bool FolderListing::isOnSystemFileSystem (const juce::String& folder)
{
    struct statfs fileSystem;
    if (::statfs (folder.toRawUTF8(), &fileSystem) == 0 && isSystemFileSystemType (fileSystem))
        return true;

    // The devices' file system has the type of an ordinary memory one, so it
    // is told by where it is mounted: a folder on the device of /dev, when
    // /dev is a file system of its own.
    struct stat info, root;
    if (::stat (folder.toRawUTF8(), &info) != 0 || ::stat ("/", &root) != 0)
        return false;

    for (const auto* mountPoint : { "/proc", "/sys", "/dev" })
    {
        struct stat system;
        if (::stat (mountPoint, &system) == 0 && system.st_dev != root.st_dev && system.st_dev == info.st_dev)
            return true;
    }

    return false;
}
