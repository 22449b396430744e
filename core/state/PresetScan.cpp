#include "PresetScan.h"

#include "core/platform/FolderListing.h"
#include "UntrustedInput.h"

#include <climits>
#include <cstring>
#include <cstdlib>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
    const char* const extension = ".zv3pre";
    const char* const initName = "Init";

    /** What the list takes from one preset file, or that it takes nothing. */
    struct Summary
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};

        bool listed = false;
        juce::String name, author, description, synthName;

        bool describes (const struct stat& info) const
        {
            return device == info.st_dev && inode == info.st_ino && size == info.st_size
                && modified.tv_sec == info.st_mtim.tv_sec && modified.tv_nsec == info.st_mtim.tv_nsec;
        }
    };

    struct WalkedFolder
    {
        juce::String path;
        FolderListing::Stamp stamp;
    };

    struct Kept
    {
        juce::String factoryFolder, userFolder;
        PresetScan::Limits limits;
        std::vector<WalkedFolder> walked;
        std::shared_ptr<const PresetScan::Result> result;
        bool complete = true;   // false when files were left unread for the byte bound: the next scan reads on

        bool isStillValid() const
        {
            if (! complete)
                return false;

            for (const auto& folder : walked)
                if (! FolderListing::isUnchanged (folder.path, folder.stamp))
                    return false;

            return true;
        }
    };

    class Store
    {
    public:
        juce::CriticalSection lock;
        std::unordered_map<juce::String, Summary> summaries;   // by path
        std::vector<Kept> lists;
        PresetScan::Work work;   // in all, for workSoFar()

        // Enough for every file of both folders at their limits; a store that
        // grew past it is emptied and fills again from the next scans.
        static constexpr size_t maxSummaries = 500000;
        static constexpr size_t maxLists = 8;
    };

    Store& store()
    {
        static Store instance;
        return instance;
    }

    /** Where a scan's log lines go: kept for a caller whose log is not in place
        yet, or written now. */
    struct ScanLog
    {
        juce::StringArray* kept = nullptr;

        void write (const juce::String& line) const
        {
            if (kept != nullptr)
                kept->add (line);
            else
                juce::Logger::writeToLog (line);
        }
    };

    juce::String realPathOf (const juce::String& path)
    {
        char resolved[PATH_MAX];
        return ::realpath (path.toRawUTF8(), resolved) != nullptr ? juce::String::fromUTF8 (resolved) : juce::String();
    }

    bool isInside (const juce::String& path, const juce::String& folder)
    {
        return folder.isNotEmpty() && (path == folder || path.startsWith (folder == "/" ? folder : folder + "/"));
    }

    /** One file found by the walk, with what its summary lists. */
    struct Found
    {
        juce::String path;
        juce::String holdingFolder;
        Summary summary;
    };

    class Walk
    {
    public:
        Walk (const PresetScan::Limits& limitsToUse, juce::StringArray realRootsToUse, const ScanLog& logToUse,
              PresetScan::Work& workToCount)
            : limits (limitsToUse), realRoots (std::move (realRootsToUse)), log (logToUse), work (workToCount) {}

        /** Walks one preset folder; its top folders' names go to `topFolders`. */
        void walkRoot (const juce::String& root, std::vector<Found>& found, juce::StringArray* topFolders)
        {
            identities.clear();
            depthCut = false;
            walkFolder (root, root.fromLastOccurrenceOf ("/", false, false), 0, found, topFolders);

            // Each bound is logged once, below the preset folder where it was met;
            // the walk of the other folder then stops at once.
            if (entriesCut && ! entriesCutLogged)
                log.write ("ERROR: The preset list stops at " + juce::String ((juce::int64) limits.entries)
                           + " entries below " + root + "; the presets beyond are left out");
            if (foldersCut && ! foldersCutLogged)
                log.write ("ERROR: The preset list stops at " + juce::String ((juce::int64) limits.folders)
                           + " folders below " + root + "; the presets beyond are left out");
            if (depthCut)
                log.write ("ERROR: The preset list takes folders at most " + juce::String (limits.depth)
                           + " levels below " + root + "; the presets deeper down are left out");

            entriesCutLogged = entriesCut;
            foldersCutLogged = foldersCut;
        }

        std::vector<WalkedFolder> walked;

    private:
        void walkFolder (const juce::String& folder, const juce::String& folderName, int depth,
                         std::vector<Found>& found, juce::StringArray* topFolders)
        {
            if (entriesCut || foldersCut)
                return;

            // What these hold changes all the time and is never a user's: a
            // walk through the processes' folders reaches every folder again,
            // and a device may block a reader.
            if (FolderListing::isOnSystemFileSystem (folder))
            {
                log.write ("Preset folder entry not followed: " + folder + " (it belongs to the system's own file systems)");
                return;
            }

            if (foldersListed >= limits.folders)
            {
                foldersCut = true;
                return;
            }

            std::vector<FolderListing::Entry> entries;
            WalkedFolder here { folder, {} };
            const auto room = limits.entries - listed;
            const auto read = FolderListing::read (folder, &identities, entries, &here.stamp, room + 1);
            walked.push_back (std::move (here));

            if (! read)
                return;

            ++foldersListed;
            ++work.foldersListed;

            if (entries.size() > room)
            {
                entries.resize (room);
                entriesCut = true;
            }

            listed += entries.size();
            work.entriesListed += entries.size();

            for (const auto& entry : entries)
            {
                const auto path = folder + "/" + entry.name;

                if (entry.isLink && ! leadsInside (path))
                {
                    log.write ("Preset folder entry not followed: " + path + " (it leads outside the preset folders)");
                    continue;
                }

                if (entry.isFolder)
                {
                    if (topFolders != nullptr)
                        topFolders->add (entry.name);

                    if (depth >= limits.depth)
                        depthCut = true;
                    else
                        walkFolder (path, entry.name, depth + 1, found, nullptr);
                }
                else if (entry.name.endsWith (extension))
                {
                    found.push_back ({ path, folderName, {} });
                }
            }
        }

        bool leadsInside (const juce::String& path) const
        {
            const auto target = realPathOf (path);

            for (const auto& root : realRoots)
                if (isInside (target, root))
                    return true;

            return false;
        }

        const PresetScan::Limits& limits;
        juce::StringArray realRoots;
        const ScanLog& log;
        PresetScan::Work& work;

        // Of the preset folder being walked: the folders walked so far (a folder
        // reached again through a link is walked once), and whether its depth
        // bound was met.
        std::vector<FolderListing::Identity> identities;
        bool depthCut = false;

        // Of the whole walk, both preset folders together.
        size_t listed = 0, foldersListed = 0;
        bool entriesCut = false, foldersCut = false;
        bool entriesCutLogged = false, foldersCutLogged = false;
    };

    /** Takes the root element's name and attributes of a document that is read
        whole (a damaged one is left out) and builds nothing of the rest. */
    class RootReader  : public UntrustedInput::XmlHandler
    {
    public:
        void startElement (const char* elementName, const UntrustedInput::XmlAttribute* attributes, int numAttributes) override
        {
            if (depth++ > 0)
                return;

            name = juce::String::fromUTF8 (elementName);
            for (int a = 0; a < numAttributes; ++a)
                for (auto& [key, value] : wanted)
                    if (value.isVoid() && std::strcmp (attributes[a].name, key) == 0)
                        value = attributes[a].value;
        }

        void text (const juce::String&) override  {}
        void endElement() override                 { --depth; }

        juce::String attribute (const char* key) const
        {
            for (auto& [k, value] : wanted)
                if (std::strcmp (k, key) == 0)
                    return value.toString();
            return {};
        }

        juce::String name;

    private:
        int depth = 0;
        std::pair<const char*, juce::var> wanted[4] { { "presetname", {} }, { "author", {} },
                                                      { "description", {} }, { "plugin", {} } };
    };

    /** What one scan may still read of preset files. */
    struct ReadingBudget
    {
        juce::int64 bytesLeft = 0;
        bool cut = false;   // a file was left unread for want of bytes
    };

    /** The summary of the file at `path`, read now unless the store has one of
        this very file, or not listed (and not kept) when reading it would take
        more than `budget` has left; store's lock held. */
    Summary summaryOf (Store& s, const juce::String& path, const ScanLog& log, ReadingBudget& budget)
    {
        struct stat info {};
        juce::String problem;
        const juce::File file = juce::File::createFileWithoutCheckingPath (path);
        const auto regular = UntrustedInput::findRegularFile (file, info, problem);
        const auto kept = s.summaries.find (path);

        if (kept != s.summaries.end() && kept->second.describes (info))
            return kept->second;

        // A file larger than a preset can be is refused from its size, unread,
        // and costs nothing here.
        const auto bytes = regular && (juce::int64) info.st_size <= UntrustedInput::maximumTextBytes
                               ? (juce::int64) info.st_size : (juce::int64) 0;

        if (bytes > budget.bytesLeft)
        {
            budget.cut = true;
            return {};
        }

        budget.bytesLeft -= bytes;

        if (bytes > 0)
        {
            ++s.work.filesRead;
            s.work.bytesRead += bytes;
        }

        if (s.summaries.size() >= Store::maxSummaries)
            s.summaries.clear();

        Summary summary;
        summary.device = info.st_dev;
        summary.inode = info.st_ino;
        summary.size = info.st_size;
        summary.modified = info.st_mtim;

        RootReader root;
        if (regular && UntrustedInput::readXmlFile (file, root, problem) && root.name.equalsIgnoreCase ("PluginTree"))
        {
            summary.listed = true;
            summary.name = root.attribute ("presetname");
            summary.author = root.attribute ("author");
            summary.description = root.attribute ("description");
            summary.synthName = root.attribute ("plugin");
        }
        else
        {
            // Once per file and version of it: every new instance and every
            // save lists the presets again, and the log must not fill with the
            // same damaged files.
            if (problem.isEmpty() && root.name.isNotEmpty())
                problem = "its document is a " + root.name + ", not a preset";
            log.write ("Preset file left out of the list: " + path + " ("
                       + (problem.isNotEmpty() ? problem : juce::String ("it could not be read")) + ")");
        }

        s.summaries[path] = summary;
        return summary;
    }

    void addEntries (const std::vector<Found>& found, bool isFactory, juce::Array<PresetInfo>& list)
    {
        for (const auto& f : found)
        {
            if (! f.summary.listed)
                continue;

            PresetInfo info;
            // The path is a listed name below a folder's full path, already in the
            // form the framework's parsing would give it.
            info.file = juce::File::createFileWithoutCheckingPath (f.path);
            info.name = f.summary.name;
            info.author = f.summary.author;
            info.description = f.summary.description;
            info.synthName = f.summary.synthName;
            info.hasSynth = info.synthName.isNotEmpty();
            info.isFactory = isFactory;
            info.category = f.holdingFolder;   // kept only when a factory subfolder has that name, below
            info.index = list.size();
            list.add (info);
        }
    }

    std::shared_ptr<const PresetScan::Result> makeList (Store& s, const juce::String& factoryFolder,
                                                        const juce::String& userFolder, const PresetScan::Limits& limits,
                                                        const ScanLog& log, Kept& made)
    {
        Walk walk (limits, { realPathOf (factoryFolder), realPathOf (userFolder) }, log, s.work);
        std::vector<Found> factoryFiles, userFiles;
        juce::StringArray subfolders;

        walk.walkRoot (factoryFolder, factoryFiles, &subfolders);
        walk.walkRoot (userFolder, userFiles, nullptr);

        ReadingBudget budget { limits.bytes };

        for (auto* files : { &factoryFiles, &userFiles })
            for (auto& f : *files)
                f.summary = summaryOf (s, f.path, log, budget);

        if (budget.cut)
            log.write ("ERROR: The preset list reads at most " + juce::String (limits.bytes) + " bytes of preset files"
                       " at a time; the presets beyond are left out until the list is made again");

        auto result = std::make_shared<PresetScan::Result>();
        auto& list = result->presets;
        addEntries (factoryFiles, true, list);
        result->numFactoryPresets = list.size();

        if (list.size() >= 2 && list.getReference (0).name != initName)
        {
            // Every factory "Init" in turn trades places with entry 0, so the last one
            // found ends up first; user presets are never moved.
            for (int i = 1; i < list.size(); ++i)
            {
                if (list.getReference (i).name == initName)
                {
                    list.swap (0, i);
                    list.getReference (0).index = 0;
                    list.getReference (i).index = i;
                }
            }
        }

        addEntries (userFiles, false, list);

        // A preset's category is the factory subfolder whose name its own folder has.
        for (auto& info : list)
            if (info.category.isNotEmpty() && ! subfolders.contains (info.category))
                info.category = {};

        made.walked = std::move (walk.walked);
        made.complete = ! budget.cut;
        return result;
    }
}

std::shared_ptr<const PresetScan::Result> PresetScan::scan (const juce::String& factoryFolder, const juce::String& userFolder,
                                                            const Limits& limits, juce::StringArray* linesForTheLog)
{
    auto& s = store();
    const juce::ScopedLock sl (s.lock);

    for (auto& kept : s.lists)
        if (kept.factoryFolder == factoryFolder && kept.userFolder == userFolder && kept.limits == limits
             && kept.isStillValid())
            return kept.result;

    Kept made { factoryFolder, userFolder, limits, {}, nullptr };
    made.result = makeList (s, factoryFolder, userFolder, limits, ScanLog { linesForTheLog }, made);

    for (auto& kept : s.lists)
    {
        if (kept.factoryFolder == factoryFolder && kept.userFolder == userFolder && kept.limits == limits)
        {
            kept = std::move (made);
            return kept.result;
        }
    }

    if (s.lists.size() >= Store::maxLists)
        s.lists.erase (s.lists.begin());

    s.lists.push_back (std::move (made));
    return s.lists.back().result;
}

std::shared_ptr<const PresetScan::Result> PresetScan::scan (const juce::String& factoryFolder, const juce::String& userFolder,
                                                            juce::StringArray* linesForTheLog)
{
    return scan (factoryFolder, userFolder, Limits(), linesForTheLog);
}

PresetScan::Work PresetScan::workSoFar()
{
    auto& s = store();
    const juce::ScopedLock sl (s.lock);
    return s.work;
}
