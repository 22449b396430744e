#include "ZVPresetManager2.h"
#include "ParameterIds.h"
#include "StateLoader.h"

#include "core/platform/DataFolders.h"
#include "core/platform/FolderListing.h"
#include "core/platform/WholeFileWriter.h"
#include "KeyList.h"
#include "PresetState.h"
#include "StateFileCache.h"
#include "UntrustedInput.h"

#include <algorithm>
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
}

ZVPresetManager2::ZVPresetManager2 (juce::AudioProcessorValueTreeState& parameterTree, Notifications& messages)
    : valueTreeState (parameterTree),
      notifications (messages)
{
    factoryFolder = DataFolders::getFactoryPresetFolder().getFullPathName();
    userFolder = DataFolders::getUserPresetFolder().getFullPathName();

    // A processor makes its log current only after its members are made. The
    // lines of this scan go to the log that is current (another instance's), or
    // wait for this instance's: written to standard error they would be lost to
    // the user, and later instances take the kept list without a line.
    scanPresets (juce::Logger::getCurrentLogger() != nullptr ? nullptr : &keptLogLines);
    setCurrentPreset (getPresetByName (initPresetName));
}

ZVPresetManager2::~ZVPresetManager2()
{
    writeKeptLogLines();
}

void ZVPresetManager2::writeKeptLogLines()
{
    for (const auto& line : keptLogLines)
        juce::Logger::writeToLog (line);

    keptLogLines.clear();
}

//==============================================================================
void ZVPresetManager2::scanPresets()
{
    scanPresets (nullptr);
}

void ZVPresetManager2::scanPresets (juce::StringArray* linesForTheLog)
{
    auto list = PresetScan::scan (factoryFolder, userFolder, linesForTheLog);

    if (list->numFactoryPresets == 0)
    {
        const auto write = [linesForTheLog] (const juce::String& line)
        {
            if (linesForTheLog != nullptr)
                linesForTheLog->add (line);
            else
                juce::Logger::writeToLog (line);
        };

        // What Notifications::showError does, with the line kept as the scan's are.
        const auto shown = "ERROR: " + juce::String (noFactoryPresetsMessage);
        write (shown);
        notifications.post (shown, Notifications::error);
        write ("ERROR: No factory presets found at " + factoryFolder);
    }

    const juce::ScopedLock sl (listLock);
    scanned = std::move (list);
}

const juce::Array<PresetInfo>& ZVPresetManager2::presetsHeld() const
{
    static const juce::Array<PresetInfo> none;
    return scanned != nullptr ? scanned->presets : none;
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
    const auto& presets = presetsHeld();

    // Every entry's index is its place in the list.
    return juce::isPositiveAndBelow (index, presets.size()) ? presets.getReference (index) : PresetInfo();
}

PresetInfo ZVPresetManager2::getPresetByName (const juce::String& name) const
{
    const juce::ScopedLock sl (listLock);

    for (const auto& info : presetsHeld())
        if (info.name == name)
            return info;

    return {};
}

PresetInfo ZVPresetManager2::getPresetByFile (const juce::File& file) const
{
    const juce::ScopedLock sl (listLock);

    if (file != juce::File())
        for (const auto& info : presetsHeld())
            if (info.file == file)
                return info;

    return {};
}

int ZVPresetManager2::getNumPresets() const
{
    const juce::ScopedLock sl (listLock);
    return presetsHeld().size();
}

juce::Array<PresetInfo> ZVPresetManager2::getPresetList() const
{
    const juce::ScopedLock sl (listLock);
    return presetsHeld();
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

    // The host reports its own time signature and replaces this one soon: the
    // log keeps it, the window does not.
    if (prepared->timingNote.isNotEmpty())
        juce::Logger::writeToLog ("ERROR: " + prepared->timingNote);

    if (! prepared->tree.isValid())
    {
        refuseLoad (info.file, prepared->problem);
        return {};
    }

    if (! prepared->leftOut.isEmpty())
        notifications.showError (StateLoader::describeLeftOut ("The preset " + info.file.getFullPathName(), prepared->leftOut),
                                 StateLoader::describeLeftOut ("The preset \"" + info.name + "\"", prepared->leftOut));

    if (! prepared->heldToRange.isEmpty())
        notifications.showError (StateLoader::describeHeldToRange ("The preset " + info.file.getFullPathName(), prepared->heldToRange),
                                 StateLoader::describeHeldToRange ("The preset \"" + info.name + "\"", prepared->heldToRange));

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
    prepared->leftOut = loaded.leftOut;
    prepared->heldToRange = loaded.heldToRange;
    prepared->upgradeNote = loaded.upgradeNote;
    prepared->timingNote = loaded.timingNote;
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
    // The whole path, in the toast as in the log: the toast goes on over as
    // many lines as it needs, and only the whole path tells the user which
    // folder to look at (a part of it names none).
    notifications.showError (what + reason + ": " + file.getFullPathName());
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
    juce::MemoryOutputStream text;
    xml.writeTo (text);
    return WholeFileWriter::write (target, text.getData(), text.getDataSize());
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

        // Only the folder is created beforehand: the document is written whole
        // beside the target and renamed over it, so a failed write (a full
        // disk included) leaves the old file as it was and nothing half-written.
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
