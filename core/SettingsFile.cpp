/*
 * Opens the per-user settings file lazily, together with a read-only all-users file that supplies
 * any key the user file lacks. open() builds both files. If a user file exists but cannot be
 * parsed, a copy is kept before a later save can overwrite it, and only then is the fallback
 * linked.
 */
#include "SettingsFile.h"
#include "DataFolders.h"

SettingsFile::SettingsFile() = default;

SettingsFile::~SettingsFile()
{
    // Deleting the user file object writes any change that is still pending.
    user.reset();
    // allUsers goes last because the user file points to it as its fallback.
    allUsers.reset();
}

juce::PropertiesFile::Options SettingsFile::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Zelvanto 3";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Preferences";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // A change is written 3000 ms after it is made, unless a save happens sooner.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File SettingsFile::getUserFile()
{
    return DataFolders::getUserDataFolder().getChildFile (fileName);
}

juce::File SettingsFile::getAllUsersFile()
{
    return DataFolders::getFactoryDataRoot().getChildFile (fileName);
}

juce::PropertiesFile* SettingsFile::getUserSettings()
{
    if (user == nullptr)
        open();

    return user.get();
}

bool SettingsFile::saveIfNeeded()
{
    // True when the file was never opened, since there is then nothing to write.
    return user == nullptr || user->saveIfNeeded();
}

void SettingsFile::open()
{
    auto readOnlyOptions = getOptions();
    // The all-users file is only read, never written.
    readOnlyOptions.doNotSave = true;
    allUsers = std::make_unique<juce::PropertiesFile> (getAllUsersFile(), readOnlyOptions);

    const auto userFile = getUserFile();
    user = std::make_unique<juce::PropertiesFile> (userFile, getOptions());

    if (userFile.existsAsFile() && ! user->isValidFile())
    {
        // The next save would replace the damaged file with a fresh one; keep the
        // user's file aside first, so nothing they had is lost.
        const auto copy = userFile.getSiblingFile (userFile.getFileName() + ".damaged").getNonexistentSibling();
        const auto kept = userFile.copyFileTo (copy);

        juce::Logger::writeToLog ("ERROR: The settings file " + userFile.getFullPathName()
                                  + " could not be read; the defaults are used"
                                  + (kept ? ", and the old file was kept as " + copy.getFullPathName()
                                          : juce::String()));
    }

    // Linked after any damaged file has been handled, so lookups of missing keys reach the
    // all-users values.
    user->setFallbackPropertySet (allUsers.get());
}
