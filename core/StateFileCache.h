#pragma once

#include <juce_core/juce_core.h>
#include <map>
#include <memory>
#include <sys/stat.h>

/** What reading a state file (a preset, the settings) gave last time, for as
    long as the file on disk is the same one.

    Why: every new instance scans the preset folders, parses each preset whole
    (a damaged one must not be listed) and then parses "Init" once more to
    load it. A host that opens a session with many instances, or scans its
    plug-ins, did that work again and again for files that had not changed.

    A file counts as unchanged while its device, inode, size and modification
    time (to the nanosecond) are. One process-wide cache, guarded by a lock of
    its own; never used on the audio thread.
*/
class StateFileCache
{
public:
    struct Entry
    {
        std::shared_ptr<const juce::XmlElement> root;   // null when the file was refused
        juce::String problem;
    };

    static StateFileCache& getInstance();

    /** The entry kept for `path` if the file described by `info` is the one
        read then. */
    bool lookUp (const juce::String& path, const struct stat& info, Entry& result) const;

    void store (const juce::String& path, const struct stat& info, Entry entry);

private:
    struct Identity
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        struct timespec modified {};

        static Identity of (const struct stat& info);
        bool operator== (const Identity& other) const;
    };

    static constexpr size_t maxEntries = 512;

    mutable juce::CriticalSection lock;
    std::map<juce::String, std::pair<Identity, Entry>> entries;
};
