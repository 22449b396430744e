#include "ZVPresetManager2.h"
#include "ParameterIds.h"
#include "StateLoader.h"

#include <cstdio>

#include "core/platform/DataFolders.h"
#include "core/platform/FolderListing.h"
#include "KeyList.h"
#include "PresetState.h"
#include "StateFileCache.h"
#include "UntrustedInput.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace
{
    const char* const noFactoryPresetsMessage
        = "No factory presets found! This will probably break Zelvanto. Please re-install the plugin.";

    // Longest file name most Linux file systems accept, in bytes, less what the
    // framework appends for the temporary file it writes first ("_temp" and up to
    // eight hex digits).
    constexpr int maximumFileNameBytes = 255 - 13;

    /** Calls `file` for each "*.zv3pre" entry below `folder` that is not a
        folder, in the order of the framework's recursive iterator: depth first,
        each subfolder walked where it is listed. A folder reached again through
        a link is not walked twice, so a link cycle cannot hold the scan. The
        names of the folders listed in `folder` itself go to `topFolders`. */
    template <typename File>
    void forEachPresetFile (const juce::String& folder, std::vector<FolderListing::Identity>& walked,
                            File& file, juce::StringArray* topFolders)
    {
        std::vector<FolderListing::Entry> entries;

        if (! FolderListing::read (folder, &walked, entries))
            return;

        for (const auto& entry : entries)
        {
            const auto path = folder + "/" + entry.name;

            if (entry.isFolder)
            {
                if (topFolders != nullptr)
                    topFolders->add (entry.name);

                forEachPresetFile (path, walked, file, nullptr);
            }
            else if (entry.name.endsWith (ZVPresetManager2::fileExtension))
            {
                file (path);
            }
        }
    }
}

ZVPresetManager2::ZVPresetManager2 (juce::AudioProcessorValueTreeState& parameterTree, Notifications& messages)
    : valueTreeState (parameterTree),
      notifications (messages)
{
    factoryFolder = DataFolders::getFactoryPresetFolder().getFullPathName();
    userFolder = DataFolders::getUserPresetFolder().getFullPathName();

    scanPresets();
    setCurrentPreset (getPresetByName (initPresetName));
}

ZVPresetManager2::~ZVPresetManager2() = default;

//==============================================================================
void ZVPresetManager2::scanPresets()
{
    juce::Array<PresetInfo> list;
    juce::StringArray subfolders;

    auto walk = [this, &list] (const juce::String& folder, bool isFactory, juce::StringArray* topFolders)
    {
        std::vector<FolderListing::Identity> walked;
        auto take = [&] (const juce::String& path)
        {
            // The path is a listed name below a folder's full path, already in the
            // form the framework's parsing would give it.
            const auto file = juce::File::createFileWithoutCheckingPath (path);
            juce::String problem;
            const auto root = PresetState::readStateFileShared (file, problem);

            if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("PluginTree"))
            {
                if (root != nullptr)
                    problem = "its document is a " + root->getTagName() + ", not a preset";
                reportLeftOut (path, problem);
                return;
            }

            PresetInfo info;
            info.file = file;
            info.name = root->getStringAttribute ("presetname");
            info.author = root->getStringAttribute ("author");
            info.description = root->getStringAttribute ("description");
            info.isFactory = isFactory;
            info.synthName = root->getStringAttribute ("plugin");
            info.hasSynth = info.synthName.isNotEmpty();
            info.index = list.size();
            list.add (info);
        };

        forEachPresetFile (folder, walked, take, topFolders);
    };

    // The factory folder's own listing names its subfolders, the categories.
    walk (factoryFolder, true, &subfolders);

    if (list.size() >= 2 && list.getReference (0).name != initPresetName)
    {
        // Every factory "Init" in turn trades places with entry 0, so the last one
        // found ends up first; user presets are never moved.
        for (int i = 1; i < list.size(); ++i)
        {
            if (list.getReference (i).name == initPresetName)
            {
                list.swap (0, i);
                list.getReference (0).index = 0;
                list.getReference (i).index = i;
            }
        }
    }
    else if (list.isEmpty())
    {
        notifications.showError (noFactoryPresetsMessage);
        juce::Logger::writeToLog ("ERROR: No factory presets found at " + factoryFolder);
    }

    walk (userFolder, false, nullptr);

    // A preset's category is the factory subfolder whose name its own folder has.
    for (auto& info : list)
    {
        const auto holdingFolder = info.file.getParentDirectory().getFileName();
        if (subfolders.contains (holdingFolder))
            info.category = holdingFolder;
    }

    const juce::ScopedLock sl (listLock);
    presets.swapWith (list);
}

void ZVPresetManager2::reportLeftOut (const juce::String& path, const juce::String& problem)
{
    // Once per file: every save scans again, and the log must not fill with
    // the same damaged files.
    {
        const juce::ScopedLock sl (listLock);
        if (! leftOutFilesLogged.insert (path).second)
            return;
    }

    juce::Logger::writeToLog ("Preset file left out of the list: " + path + " ("
                              + (problem.isNotEmpty() ? problem : juce::String ("it could not be read")) + ")");
}

juce::StringArray ZVPresetManager2::getFactorySubfolders() const
{
    juce::StringArray names;
    std::vector<FolderListing::Entry> entries;

    if (FolderListing::read (factoryFolder, nullptr, entries))
        for (const auto& entry : entries)
            if (entry.isFolder)
                names.add (entry.name);

    return names;
}

//==============================================================================
PresetInfo ZVPresetManager2::getPresetByIndex (int index) const
{
    const juce::ScopedLock sl (listLock);

    for (const auto& info : presets)
        if (info.index == index)
            return info;

    return {};
}

PresetInfo ZVPresetManager2::getPresetByName (const juce::String& name) const
{
    const juce::ScopedLock sl (listLock);

    for (const auto& info : presets)
        if (info.name == name)
            return info;

    return {};
}

PresetInfo ZVPresetManager2::getPresetByFile (const juce::File& file) const
{
    const juce::ScopedLock sl (listLock);

    if (file != juce::File())
        for (const auto& info : presets)
            if (info.file == file)
                return info;

    return {};
}

int ZVPresetManager2::getNumPresets() const
{
    const juce::ScopedLock sl (listLock);
    return presets.size();
}

juce::Array<PresetInfo> ZVPresetManager2::getPresetList() const
{
    const juce::ScopedLock sl (listLock);
    return presets;
}

PresetInfo ZVPresetManager2::getCurrentPreset() const
{
    const juce::ScopedLock sl (listLock);
    return currentPreset;
}

void ZVPresetManager2::setCurrentPreset (const PresetInfo& info)
{
    const juce::ScopedLock sl (listLock);
    currentPreset = info;
}

//==============================================================================
void ZVPresetManager2::loadPreset (int index)
{
    const auto state = readPresetState (index);

    if (state.isValid())
    {
        if (installer != nullptr)
            installer->installState (state);
        else
            valueTreeState.replaceState (state);

        setCurrentPreset (getPresetByIndex (index));
    }

    sendChangeMessage();
}

juce::ValueTree ZVPresetManager2::readPresetState (int index)
{
    const auto info = getPresetByIndex (index);

    if (info.index == -1)
    {
        juce::Logger::writeToLog ("Error loading preset with out of bounds index: " + juce::String (index));
        return {};
    }

    juce::String problem;
    struct stat fileInfo;

    if (! UntrustedInput::findRegularFile (info.file, fileInfo, problem))
    {
        refuseLoad (info.file, problem);
        return {};
    }

    // What this file gave for parameters like these is made once per process
    // and copied after: a host opening a session creates many instances, and
    // each loads "Init".
    auto& cache = StateFileCache::getInstance();
    const auto path = info.file.getFullPathName();
    const auto layout = getLayout();
    auto prepared = cache.lookUpPrepared (path, fileInfo, layout);

    if (prepared == nullptr)
    {
        prepared = prepareState (PresetState::readStateFileShared (info.file, fileInfo, problem), problem, layout);
        cache.storePrepared (path, fileInfo, prepared);
    }
    else if (prepared->upgradeNote.isNotEmpty())
    {
        juce::Logger::writeToLog (prepared->upgradeNote);
    }

    if (prepared->timingRepaired)
        juce::Logger::writeToLog (StateLoader::timingRepairedMessage);

    if (! prepared->tree.isValid())
    {
        refuseLoad (info.file, prepared->problem);
        return {};
    }

    return prepared->tree.createCopy();
}

std::shared_ptr<const StateFileCache::Prepared> ZVPresetManager2::prepareState (std::shared_ptr<const juce::XmlElement> root,
                                                                               const juce::String& readProblem,
                                                                               juce::uint64 layout) const
{
    auto prepared = std::make_shared<StateFileCache::Prepared>();
    prepared->layout = layout;
    prepared->problem = readProblem;

    if (root == nullptr)
        return prepared;

    // Nothing of the previous state is kept: whatever the file lacks is absent now,
    // and a parameter it lacks takes its default.
    // Made once per file and process (see readPresetState): the lookup is
    // not worth keeping.
    const auto loaded = StateLoader::load (*root, ParameterLookup (valueTreeState));
    prepared->problem = loaded.problem;
    prepared->upgradeNote = loaded.upgradeNote;
    prepared->timingRepaired = loaded.timingRepaired;
    prepared->tree = loaded.tree;
    return prepared;
}

juce::uint64 ZVPresetManager2::getLayout()
{
    // Parameters are only ever added, and all of them before the first load:
    // the fingerprint is worked out again only when their number changed.
    const auto count = valueTreeState.processor.getParameters().size();
    const juce::ScopedLock sl (listLock);

    if (count != layoutParameterCount)
    {
        layout = PresetState::describeLayout (valueTreeState);
        layoutParameterCount = count;
    }

    return layout;
}

void ZVPresetManager2::refuseLoad (const juce::File& file, const juce::String& reason)
{
    juce::Logger::writeToLog ("Error loading preset data");
    reportFailure ("Couldn't load preset! ", reason, file);
}

void ZVPresetManager2::reportFailure (const juce::String& what, const juce::String& reason, const juce::File& file)
{
    // The toast is one line: the reason goes first and the path gives up its
    // middle, so neither is cut off; the log keeps the whole path.
    notifications.showError (what + reason + ": " + file.getFullPathName(),
                             what + reason + ": " + Notifications::shortenedInTheMiddle (file.getFullPathName(),
                                                                                         shownPathCharacters));
}

//==============================================================================
bool ZVPresetManager2::isUsablePresetName (const juce::String& name)
{
    if (name.trim().isEmpty() || name == "." || name == "..")
        return false;

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;
    }

    return (int) (name + fileExtension).getNumBytesAsUTF8() <= maximumFileNameBytes;
}

juce::Result ZVPresetManager2::writeBesideAndRename (const juce::XmlElement& xml, const juce::File& target)
{
    const juce::File temporary (target.getParentDirectory().getFullPathName() + juce::File::getSeparatorString()
                                + ".zv3pre-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
    auto result = juce::Result::ok();

    {
        juce::FileOutputStream out (temporary);
        if (out.openedOk())
        {
            xml.writeTo (out);
            out.flush();
        }
        result = out.getStatus();
    }

    if (result.wasOk() && ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        result = juce::Result::fail (std::strerror (errno));

    if (result.failed())
        temporary.deleteFile();

    return result;
}

void ZVPresetManager2::savePreset (const juce::String& name, const juce::String& description)
{
    const juce::File folder (userFolder);

    // The name comes from the user or from a preset file someone else wrote: it
    // must name a plain file directly inside the user preset folder. The path is
    // joined as text because the framework's child lookup would read "~..." or
    // ".." in it as a path.
    const juce::File target (folder.getFullPathName() + juce::File::getSeparatorString() + name + fileExtension);

    if (! isUsablePresetName (name) || target.getParentDirectory() != folder
         || target.getFileName() != name + fileExtension)
    {
        notifications.showError ("Couldn't save preset! \"" + name + "\" cannot be used as a preset name");
        sendChangeMessage();
        return;
    }

    // Factory presets are never written, even if the folders were set up to overlap.
    if (target.isAChildOf (juce::File (factoryFolder)) || getPresetByFile (target).isFactory)
    {
        notifications.showError ("You cannot overwite the factory presets");
        sendChangeMessage();
        return;
    }

    // copyState() first moves the parameters' latest values into the tree.
    auto xml = valueTreeState.copyState().createXml();
    auto outcome = juce::Result::fail ("the state could not be written as XML");

    if (xml != nullptr)
    {
        xml->setAttribute ("presetname", name);
        xml->setAttribute ("author", authorName);
        xml->setAttribute ("description", description);
        xml->setAttribute ("version", versionText);

        // Only the folder is created beforehand: the document is written to a
        // hidden temporary file beside the target and renamed over it, so a
        // failed write leaves neither an empty file nor a half-written one
        // behind. The framework's own writer names its temporary file after the
        // target and would read a name like "~root" as the home folder.
        folder.createDirectory();
        outcome = writeBesideAndRename (*xml, target);
    }

    const auto written = outcome.wasOk();

    if (written)
    {
        const auto text = "Preset saved: " + target.getFullPathName();
        juce::Logger::writeToLog (text);
        notifications.post (text, Notifications::success);
    }
    else
    {
        reportFailure ("Couldn't save preset! ", outcome.getErrorMessage(), target);
    }

    scanPresets();

    if (written)
    {
        // The file just written becomes current, not an older preset that happens
        // to share its name (a factory preset comes first in a lookup by name).
        setCurrentPreset (getPresetByFile (target));
    }
    else
    {
        // Nothing was saved, so the current preset stays; only its index may have
        // moved with the rescan.
        const auto refreshed = getPresetByFile (getCurrentPreset().file);
        if (refreshed.index >= 0)
            setCurrentPreset (refreshed);
    }

    sendChangeMessage();
}

//==============================================================================
juce::String ZVPresetManager2::describeUpgrade (const juce::ValueTree& state)
{
    const auto version = state.getProperty ("version", "nover").toString();
    return version == versionText ? juce::String() : "Need to upgrade preset from " + version + " to " + versionText;
}

juce::ValueTree ZVPresetManager2::upgradePresetState (juce::ValueTree state)
{
    const auto note = describeUpgrade (state);

    if (note.isEmpty())
        return state;

    juce::Logger::writeToLog (note);

    const auto version = state.getProperty ("version", "nover").toString();
    if (! PresetState::isOlderVersion (version, "3.0.4"))
        return state;

    // Before 3.0.4 the "key" parameter held the key's stored code, not its index.
    const auto keyValue = PresetState::getStateParameterValue (state, ParameterIds::key).getDoubleValue();

    if (! std::isfinite (keyValue) || std::abs (keyValue) > 1.0e6)
        return state;

    const auto code = juce::roundToInt (keyValue);
    const auto keys = KeyList::createKeyList();

    for (int index = 0; index < keys.size(); ++index)
    {
        if (keys.getReference (index).storedCode == code)
        {
            PresetState::setStateParameterValue (state, ParameterIds::key, juce::String (index));
            break;
        }
    }

    return state;
}
