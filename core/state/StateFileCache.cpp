/*
 * Keeps, for the whole process, what reading a file gave under its path, plus an optional
 * preset-load result. Each entry counts only while the file's device, inode, size and nanosecond
 * modification time still match the stat the caller passes. Every call takes the one lock. Readers
 * get a copy of the Entry or a shared pointer to an immutable Prepared. storePrepared only
 * attaches to a slot that store made for the same file, so store must come first.
 */
#include "StateFileCache.h"

StateFileCache& StateFileCache::getInstance()
{
    static StateFileCache cache;
    return cache;
}

StateFileCache::Identity StateFileCache::Identity::of (const struct stat& info)
{
    return { info.st_dev, info.st_ino, info.st_size, info.st_mtim };
}

bool StateFileCache::Identity::operator== (const Identity& other) const
{
    return device == other.device && inode == other.inode && size == other.size
        && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

bool StateFileCache::lookUp (const juce::String& path, const struct stat& info, Entry& result) const
{
    const juce::ScopedLock sl (lock);
    const auto* slot = findSlot (entries, path, info);

    if (slot == nullptr)
        return false;

    result = slot->entry;
    return true;
}

void StateFileCache::store (const juce::String& path, const struct stat& info, Entry entry)
{
    // Worked case: with 512 entries held, storing a 513th path empties the map first. Storing
    // again under a path already held only replaces its slot.
    const juce::ScopedLock sl (lock);

    // A folder of thousands of files is not kept whole; the next scan reads
    // again what fell out.
    if (entries.size() >= maxEntries && entries.find (path) == entries.end())
        entries.clear();

    // The new slot starts with no Prepared, so a load result made from the old document is
    // dropped.
    entries[path] = { Identity::of (info), std::move (entry), {} };
}

std::shared_ptr<const StateFileCache::Prepared> StateFileCache::lookUpPrepared (const juce::String& path,
                                                                               const struct stat& info,
                                                                               juce::uint64 layout) const
{
    const juce::ScopedLock sl (lock);
    const auto* slot = findSlot (entries, path, info);

    // A result kept for another parameter layout counts as a miss, since the checks and defaults
    // depend on it.
    if (slot == nullptr || slot->prepared == nullptr || slot->prepared->layout != layout)
        return {};

    return slot->prepared;
}

void StateFileCache::storePrepared (const juce::String& path, const struct stat& info,
                                    std::shared_ptr<const Prepared> prepared)
{
    const juce::ScopedLock sl (lock);

    // If the file changed since store, or the entry was cleared, the result is silently not kept.
    if (auto* slot = findSlot (entries, path, info))
        slot->prepared = std::move (prepared);
}
