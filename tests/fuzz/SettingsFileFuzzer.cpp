// The settings file "Zelvanto 3.settings": the input is the user's file (and the
// all-users file beside the factory data), opened the way every instance opens
// it, with the known-plug-in list read from it as the processor does.
//
// After every input:
//   - a file that cannot be read is reported in the log and kept, byte for byte,
//     beside the new one;
//   - what was read is written back and reads again unchanged, without being
//     taken for damaged.

#include "FuzzSupport.h"
#include "core/state/KnownPluginListStore.h"
#include "core/state/SettingsFile.h"

namespace
{
    void removeSettingsFiles()
    {
        const auto folder = SettingsFile::getUserFile().getParentDirectory();
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "Zelvanto 3.settings*"))
            entry.getFile().deleteFile();
        SettingsFile::getAllUsersFile().deleteFile();
    }

    bool holdsExactly (const juce::File& file, const uint8_t* data, size_t size)
    {
        juce::MemoryBlock contents;
        return file.loadFileAsData (contents) && contents.matches (data, size);
    }

    /** A value the framework can read as XML is kept as an element of the file
        and reads back as the framework writes that element: without a declaration,
        in its own layout, completed where the text was cut short. */
    bool sameValue (const juce::String& a, const juce::String& b)
    {
        if (a == b)
            return true;

        // Only values of a file that was accepted get here, so the framework's own
        // reader may see them.
        const auto xmlA = juce::parseXML (a);
        const auto xmlB = juce::parseXML (b);
        return xmlA != nullptr && xmlB != nullptr && xmlA->isEquivalentTo (xmlB.get(), false);
    }

    juce::String userFileRefusal()
    {
        return "The settings file " + SettingsFile::getUserFile().getFullPathName() + " could not be read";
    }

    juce::File damagedCopy()
    {
        const auto folder = SettingsFile::getUserFile().getParentDirectory();
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "Zelvanto 3.settings.damaged*"))
            return entry.getFile();
        return {};
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = zv3fuzz::Environment::get();
    environment.pumpMessages();
    environment.captureLog();

    removeSettingsFiles();
    const auto userFile = SettingsFile::getUserFile();
    userFile.getParentDirectory().createDirectory();
    zv3fuzz::check (userFile.replaceWithData (data, size), "the settings file could not be written");
    zv3fuzz::check (SettingsFile::getAllUsersFile().replaceWithData (data, size), "the all-users file could not be written");

    juce::StringPairArray read;

    {
        SettingsFile settings;
        auto* user = settings.getUserSettings();
        zv3fuzz::check (user != nullptr, "no user settings");

        const auto reportedDamaged = environment.log.contains (userFileRefusal());

        if (reportedDamaged)
        {
            zv3fuzz::check (holdsExactly (damagedCopy(), data, size),
                            "the damaged settings file was not kept as it was", environment.log.all());
        }
        else
        {
            zv3fuzz::check (damagedCopy() == juce::File(), "a copy was kept of a file that was read");
        }

        // Reading leaves the user's file as it is; only a save replaces it.
        zv3fuzz::check (! userFile.existsAsFile() || holdsExactly (userFile, data, size),
                        "reading the settings changed the file");

        // The processor's own use of the file when it is created.
        juce::KnownPluginList knownPlugins;
        KnownPluginListStore::restore (knownPlugins, settings);

        user->setValue ("fuzzcheck", 42);
        zv3fuzz::check (settings.saveIfNeeded().wasOk(), "the settings could not be saved");
        read = user->getAllProperties();
    }

    // What was written reads back the same and is not taken for damaged.
    environment.captureLog();
    SettingsFile again;
    const auto& reread = again.getUserSettings()->getAllProperties();

    zv3fuzz::check (! environment.log.contains (userFileRefusal()), "a settings file we wrote was refused",
                    environment.log.all() + "\n---\n" + userFile.getSiblingFile (userFile.getFileName() + ".damaged")
                                                                 .loadFileAsString());
    zv3fuzz::check (reread.size() == read.size(), "the settings did not read back complete",
                    juce::String (reread.size()) + " of " + juce::String (read.size()));

    for (auto& key : read.getAllKeys())
        zv3fuzz::check (sameValue (reread.getValue (key, "\x01missing"), read[key]), "a setting read back changed",
                        key + " = " + read[key] + " / " + reread.getValue (key, "\x01missing"));

    return 0;
}
