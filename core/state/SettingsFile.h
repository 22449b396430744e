#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "UserPropertiesFile.h"

/** The global settings shared by every instance: "Zelvanto 3.settings" in the
    user's data folder, falling back, read-only, to a file of the same name in the
    factory data folder for keys the user file lacks. Only the user file is ever
    written, 3000 ms after a change or when the holder is deleted, and always
    whole (UserPropertiesFile). A file that cannot be read safely is not read
    at all (see findFileProblem).
*/
class SettingsFile
{
public:
    static constexpr const char* fileName = "Zelvanto 3.settings";

    SettingsFile();
    ~SettingsFile();

    /** The user's settings, opened on first use. Never null. */
    juce::PropertiesFile* getUserSettings();

    /** Writes pending changes of the user file at once, whole or not at all.
        When that fails the old file stays and the changes are kept for the
        next save; the result holds the message for the user ("Couldn't save
        the settings! " with the reason and the path). */
    juce::Result saveIfNeeded();

    /** The user's own plug-in folder ("userDefinedPluginLocation"), which a scan
        searches before the default ones; `juce::File()` when none is set ("None")
        or the text is no absolute path. */
    juce::File getCustomPluginFolder();
    static constexpr const char* customPluginFolderKey = "userDefinedPluginLocation";

    static juce::PropertiesFile::Options getOptions();
    static juce::File getUserFile();
    static juce::File getAllUsersFile();

    /** Why a settings file may not be read, or an empty string when it may: it
        must be a file UntrustedInput::readXmlFile accepts (UTF-8 XML within its
        limits, without declarations) with the root PROPERTIES and no element
        after text, and no value may hold entity declarations, deep nesting or
        an element after text for the framework's reader. A refused user file
        is moved aside as "Zelvanto 3.settings.damaged" (or a numbered variant)
        and reported in the log; a refused all-users file is reported and ignored. */
    static juce::String findFileProblem (const juce::File& file);

private:
    void open();

    std::unique_ptr<juce::PropertiesFile> allUsers;
    std::unique_ptr<UserPropertiesFile> user;
    juce::String notSavedReason;   // set when the user file must not be written

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
