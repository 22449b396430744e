#include "SettingsFile.h"
#include "core/platform/DataFolders.h"
#include "UntrustedInput.h"

SettingsFile::SettingsFile() = default;

SettingsFile::~SettingsFile()
{
    // Deleting the user file object writes any change that is still pending.
    user.reset();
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

juce::Result SettingsFile::saveIfNeeded()
{
    if (user == nullptr)
        return juce::Result::ok();

    if (notSavedReason.isNotEmpty() && user->needsToBeSaved())
        return juce::Result::fail ("Couldn't save the settings! " + notSavedReason + ": " + getUserFile().getFullPathName());

    return user->saveWhole();
}

juce::File SettingsFile::getCustomPluginFolder()
{
    const auto text = getUserSettings()->getValue (customPluginFolderKey, "None");

    if (text == "None" || ! juce::File::isAbsolutePath (text))
        return {};

    return juce::File (text);
}

namespace
{
    /** An element that follows text, anywhere below `e`. When the framework writes
        such an element as one line (as it does for every value held as an
        element), it gives the element after the text line breaks it has no
        characters for, and the writer crashes. */
    bool holdsElementAfterText (const juce::XmlElement& e)
    {
        bool afterText = false;

        for (auto* child = e.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        {
            if (child->isTextElement())
            {
                afterText = afterText || child->getText().trim().isNotEmpty();
            }
            else if (afterText || holdsElementAfterText (*child))
            {
                return true;
            }
        }

        return false;
    }
}

juce::String SettingsFile::findFileProblem (const juce::File& file)
{
    // The framework's reader takes anything: a binary layout with counts it trusts,
    // compressed data, bytes that are not UTF-8 (it reads past the end of those),
    // and XML with entity declarations that expand without bound or nesting it
    // follows recursively; when the file is saved it parses every value once
    // more. This product only ever writes XML, so the framework reads the file
    // only when the reader for outside text accepted it (UTF-8, well-formed,
    // without declarations, within the limits) and its values hold nothing the
    // framework's reader must not see.
    juce::String problem;
    const auto root = UntrustedInput::readXmlFile (file, problem);

    if (root == nullptr)
        return problem;

    if (! root->hasTagName ("PROPERTIES"))
        return "its root element is not PROPERTIES";

    if (holdsElementAfterText (*root))
        return "it holds an element after text";

    for (auto* value : root->getChildWithTagNameIterator ("VALUE"))
    {
        const auto text = value->getStringAttribute ("val");
        const auto name = value->getStringAttribute ("name");

        // What the framework's writer will make of the value when it saves.
        std::unique_ptr<juce::XmlElement> xml;
        if (! UntrustedInput::previewFrameworkXmlRead (text, xml))
            return "the value of \"" + name + "\" holds declarations or deep nesting";

        // A value the framework can read as XML is saved as an element.
        if (xml != nullptr && holdsElementAfterText (*xml))
            return "the value of \"" + name + "\" holds an element after text";
    }

    return {};
}

void SettingsFile::open()
{
    auto readOnlyOptions = getOptions();
    readOnlyOptions.doNotSave = true;

    // The all-users file is only read; one that is refused is left alone and not
    // used. A missing one is not looked for a second time by the framework: every
    // new instance opens the settings, and each question to the system counts.
    const auto allUsersFile = getAllUsersFile();
    const auto allUsersExists = allUsersFile.exists();
    auto problem = allUsersExists ? findFileProblem (allUsersFile) : juce::String();

    if (problem.isNotEmpty())
        juce::Logger::writeToLog ("ERROR: The settings file " + allUsersFile.getFullPathName()
                                  + " could not be read (" + problem + "); it is not used");

    allUsers = std::make_unique<juce::PropertiesFile> (allUsersExists && problem.isEmpty() ? allUsersFile : juce::File(),
                                                       readOnlyOptions);

    const auto userFile = getUserFile();
    const auto damagedCopy = [&userFile] { return userFile.getSiblingFile (userFile.getFileName() + ".damaged").getNonexistentSibling(); };
    problem = userFile.exists() ? findFileProblem (userFile) : juce::String();

    if (problem.isNotEmpty())
    {
        // The framework must not read the file, and the next save must not replace
        // it unseen: it moves aside, and the defaults are used.
        const auto copy = damagedCopy();
        const auto kept = userFile.moveFileTo (copy);

        juce::Logger::writeToLog ("ERROR: The settings file " + userFile.getFullPathName()
                                  + " could not be read (" + problem + "); the defaults are used"
                                  + (kept ? ", and the old file was kept as " + copy.getFullPathName()
                                          : juce::String (", and since it could not be moved aside, settings are not saved")));

        if (! kept)
        {
            notSavedReason = "the damaged settings file could not be moved aside";
            user = std::make_unique<UserPropertiesFile> (juce::File(), getOptions());
            user->setFallbackPropertySet (allUsers.get());
            return;
        }
    }

    user = std::make_unique<UserPropertiesFile> (userFile, getOptions());

    if (! user->isValidFile() && userFile.existsAsFile())
    {
        // The next save would replace the damaged file with a fresh one; keep the
        // user's file aside first, so nothing they had is lost.
        const auto copy = damagedCopy();
        const auto keptCopy = userFile.copyFileTo (copy);

        juce::Logger::writeToLog ("ERROR: The settings file " + userFile.getFullPathName()
                                  + " could not be read; the defaults are used"
                                  + (keptCopy ? ", and the old file was kept as " + copy.getFullPathName()
                                              : juce::String()));
    }

    user->setFallbackPropertySet (allUsers.get());
}
