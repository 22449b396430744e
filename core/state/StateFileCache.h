#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <memory>
#include <sys/stat.h>
#include <unordered_map>

/** What reading a state file (a preset, the settings) gave last time, for as
    long as the file on disk is the same one.

    Why: every new instance scans the preset folders, parses each preset whole
    (a damaged one must not be listed) and then parses "Init" once more to
    load it. A host that opens a session with many instances, or scans its
    plug-ins, did that work again and again for files that had not changed.

    Beside the document, an entry may keep what loading the file as a preset
    made of it (see Prepared): every new instance loads "Init", and checking,
    upgrading and completing the same document again and again cost more than
    copying the tree it gave.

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

    /** A preset load's result for one parameter layout (the parameters' ids,
        ranges and defaults decide both the check and the completion). Never
        changed once stored: readers copy the tree, which has no listeners. */
    struct Prepared
    {
        juce::uint64 layout = 0;
        juce::ValueTree tree;            // invalid when the load was refused
        juce::String problem;            // why it was refused
        juce::StringArray leftOut;       // what was left out as damaged, to be reported at each load
        juce::StringArray heldToRange;   // parameter values held to their ranges, to be reported at each load
        juce::String upgradeNote;        // what the upgrade logged, to be logged again
        juce::String timingNote;         // what a mended time signature became, to be logged at each load
    };

    static StateFileCache& getInstance();

    /** The entry kept for `path` if the file described by `info` is the one
        read then. */
    bool lookUp (const juce::String& path, const struct stat& info, Entry& result) const;

    void store (const juce::String& path, const struct stat& info, Entry entry);

    /** The load result kept for `path` and `layout` if the file is the one read then. */
    std::shared_ptr<const Prepared> lookUpPrepared (const juce::String& path, const struct stat& info,
                                                    juce::uint64 layout) const;

    /** Keeps a load result beside the document it came from; dropped when the
        entry is gone or describes another file by now. */
    void storePrepared (const juce::String& path, const struct stat& info, std::shared_ptr<const Prepared> prepared);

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

    struct Slot
    {
        Identity identity;
        Entry entry;
        std::shared_ptr<const Prepared> prepared;
    };

    /** The slot of `path` in `map` if it describes the file `info` describes;
        lock held. A template so that const and non-const callers share it. */
    template <typename Map>
    static auto* findSlot (Map& map, const juce::String& path, const struct stat& info)
    {
        const auto found = map.find (path);
        return found != map.end() && found->second.identity == Identity::of (info) ? &found->second : nullptr;
    }

    std::unordered_map<juce::String, Slot> entries;   // paths share long beginnings: hashed, not ordered
};
