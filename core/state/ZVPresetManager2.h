#pragma once

#include "core/platform/ProductInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "PresetInfo.h"
#include "PresetScan.h"
#include "core/platform/Notifications.h"
#include "StateFileCache.h"

/** The list of factory and user presets, the current preset, and loading and
    saving presets as ".zv3pre" files.

    Factory presets come from DataFolders::getFactoryPresetFolder() and are only
    ever read; user presets live in DataFolders::getUserPresetFolder(), the only
    folder this class writes into. Every loadPreset() and savePreset() ends with a
    change message, whether it succeeded or not.

    Thread use: savePreset() reads the state tree and belongs on the message
    thread. loadPreset() reads the file on the calling thread (a host's program
    change comes from the host's thread) and hands the state to the
    StateInstaller, which decides how it is put in place; without one it
    replaces the state tree at once, which is only right on the message thread. The host may
    read the list from its own threads through getNumPresets(), getPresetByIndex()
    and getCurrentPreset(), which are guarded against a rescan on the message
    thread; `currentPreset` itself is for message-thread readers.

    The list comes from PresetScan, which keeps what it read for the whole
    process: a new instance lists presets that did not change for one look-up
    per preset folder.
*/
class ZVPresetManager2  : public juce::ChangeBroadcaster
{
public:
    /** Puts a checked, upgraded state tree in place: the processor's one way of
        doing so, shared by host restores and preset loads. */
    struct StateInstaller
    {
        virtual ~StateInstaller() = default;
        virtual void installState (const juce::ValueTree& newState) = 0;
    };

    static constexpr const char* fileExtension = ".zv3pre";
    static constexpr const char* fileWildcard = "*.zv3pre";
    static constexpr const char* versionText = ProductInfo::version;
    static constexpr const char* initPresetName = "Init";

    /** Finds the preset folders, scans them and makes "Init" the current preset
        (without loading it). What goes wrong is posted to `notifications`, the
        instance's messages for the user. The scan's log lines go to the current
        logger; while there is none they are kept for writeKeptLogLines(). */
    ZVPresetManager2 (juce::AudioProcessorValueTreeState& parameterTree, Notifications& notifications);

    /** Writes log lines still kept (to standard error when no log is current). */
    ~ZVPresetManager2() override;

    /** Writes the log lines the first scan kept for want of a log, once the
        caller's log is current. Call on the thread that made the manager. */
    void writeKeptLogLines();

    /** Rebuilds the list: factory presets first ("Init" at 0), then user presets. */
    void scanPresets();

    PresetInfo getPresetByIndex (int index) const;

    /** The first preset of that exact name; factory presets come first. */
    PresetInfo getPresetByName (const juce::String& name) const;

    /** The entry of that file, or the empty entry. */
    PresetInfo getPresetByFile (const juce::File& file) const;

    /** Names of the immediate subfolders of the factory preset folder. */
    juce::StringArray getFactorySubfolders() const;

    /** Replaces the state tree with the preset's file after checking it. A file that
        cannot be read or is damaged is refused: the state and the current preset
        stay as they were, the refusal is logged and shown as a red toast. */
    void loadPreset (int index);

    /** The state loadPreset (index) puts in place, a copy of its own: the file
        read and checked, its root typed "PluginTree", upgraded, and each
        parameter it lacks at its default. An invalid tree when the preset is
        refused, which is then logged and shown as loadPreset does. An
        unchanged file is read, checked and upgraded once per process for
        parameters like these; later calls copy the tree (and log the upgrade
        note again). */
    juce::ValueTree readPresetState (int index);

    void setStateInstaller (StateInstaller* installerToUse) noexcept   { installer = installerToUse; }

    /** Writes the state as the user preset `name` and makes that file current. A
        name that is not a plain file name inside the user preset folder is refused
        with a red toast; nothing is written then. */
    void savePreset (const juce::String& name, const juce::String& description);

    /** Brings an older state (preset or host state) up to this version: files older
        than "3.0.4" stored the key as a code, which is remapped to the key index. */
    static juce::ValueTree upgradePresetState (juce::ValueTree state);

    /** The line upgradePresetState logs for `state`, empty when it is current. */
    static juce::String describeUpgrade (const juce::ValueTree& state);

    /** True when `name` can be a preset's file name: not empty or blank, no path
        separators or control characters, not "." or "..", and short enough for a
        file name with the extension. */
    static bool isUsablePresetName (const juce::String& name);

    //==============================================================================
    // Guarded views and setter for callers on other threads (host program calls,
    // host state restore).
    int getNumPresets() const;
    juce::Array<PresetInfo> getPresetList() const;
    PresetInfo getCurrentPreset() const;
    void setCurrentPreset (const PresetInfo& info);

    //==============================================================================
    juce::String factoryFolder;
    juce::String userFolder;
    juce::String folderName { "Zelvanto 3" };
    PresetInfo currentPreset;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::String authorName;

private:
    Notifications& notifications;
    StateInstaller* installer = nullptr;

    void refuseLoad (const juce::File& file, const juce::String& reason);

    /** scanPresets(), with the log lines going to `linesForTheLog` when given. */
    void scanPresets (juce::StringArray* linesForTheLog);

    // What the first scan had for the log while no log was current; only the
    // thread that made the manager touches it.
    juce::StringArray keptLogLines;

    /** An error toast (and log line) of `what`, the reason and the file's
        whole path. */
    void reportFailure (const juce::String& what, const juce::String& reason, const juce::File& file);

    /** The scanned list, never changed: a rescan puts another in its place.
        Guarded by listLock. */
    std::shared_ptr<const PresetScan::Result> scanned;

    const juce::Array<PresetInfo>& presetsHeld() const;
    std::shared_ptr<const StateFileCache::Prepared> prepareState (std::shared_ptr<const juce::XmlElement> root,
                                                                  const juce::String& readProblem,
                                                                  juce::uint64 layout) const;

    static juce::Result writeBesideAndRename (const juce::XmlElement& xml, const juce::File& target);

    juce::uint64 getLayout();

    juce::CriticalSection listLock;
    int layoutParameterCount = -1;   // guarded by listLock, like the fingerprint
    juce::uint64 layout = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZVPresetManager2)
};
