#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The global settings shared by every instance: "Zelvanto 3.settings" in the
    user's data folder, falling back, read-only, to a file of the same name in the
    factory data folder for keys the user file lacks. Only the user file is ever
    written, 3000 ms after a change or when the holder is deleted.
*/
class SettingsFile
{
public:
    static constexpr const char* fileName = "Zelvanto 3.settings";

    SettingsFile();
    ~SettingsFile();

    /** The user's settings, opened on first use. Never null. */
    juce::PropertiesFile* getUserSettings();

    /** Writes pending changes of the user file at once. */
    bool saveIfNeeded();

    static juce::PropertiesFile::Options getOptions();
    static juce::File getUserFile();
    static juce::File getAllUsersFile();

private:
    void open();

    std::unique_ptr<juce::PropertiesFile> allUsers, user;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
