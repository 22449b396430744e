/*
 * Works out where the program's files live. User data goes under a set, absolute XDG_CONFIG_HOME,
 * or else under the framework's application data folder. The factory data root is read once from
 * an environment variable, falling back to a build-time default, and setFactoryDataRoot can
 * replace it later. A spin lock guards both the read and the replacement. The private temp folder
 * is created on demand and restricted to its owner.
 */
#include "DataFolders.h"

#include <sys/stat.h>

#ifndef ZV3_FACTORY_DATA_DIR
 // The default root, used when the environment variable is empty or holds a relative path; a build
 // can define another.
 #define ZV3_FACTORY_DATA_DIR "/usr/local/share/Zelvanto 3"
#endif

namespace
{
    juce::SpinLock factoryRootLock;

    // The static is initialised on the first call only, so the variable is read then and later
    // changes to the environment are never seen.
    juce::File& factoryRootStorage()
    {
        // Read once: a host's environment does not change under a running plug-in.
        static juce::File root = []
        {
            auto fromEnvironment = juce::SystemStats::getEnvironmentVariable (DataFolders::factoryRootVariable, {});
            if (fromEnvironment.isNotEmpty() && juce::File::isAbsolutePath (fromEnvironment))
                return juce::File (fromEnvironment);
            return juce::File (ZV3_FACTORY_DATA_DIR);
        }();
        return root;
    }
}

juce::File DataFolders::getUserDataFolder()
{
    // The framework answers "~/.config" whatever XDG_CONFIG_HOME says; the XDG
    // rule is that a set, absolute XDG_CONFIG_HOME wins.
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // With XDG_CONFIG_HOME "/tmp/cfg", the folder is "/tmp/cfg/" plus productFolderName; a
    // relative value such as "cfg" is ignored.
    const auto base = xdg.isNotEmpty() && juce::File::isAbsolutePath (xdg)
                          ? juce::File (xdg)
                          : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return base.getChildFile (productFolderName);
}

juce::File DataFolders::getDeadMansPedalFile()
{
    return getUserDataFolder().getChildFile ("BrokenPlugins.txt");
}

juce::File DataFolders::getFactoryDataRoot()
{
    // Returns a copy taken under the lock, so a concurrent setFactoryDataRoot is never read
    // half-written.
    const juce::SpinLock::ScopedLockType sl (factoryRootLock);
    return factoryRootStorage();
}

void DataFolders::setFactoryDataRoot (const juce::File& folder)
{
    const juce::SpinLock::ScopedLockType sl (factoryRootLock);
    factoryRootStorage() = folder;
}

juce::File DataFolders::getUserPresetFolder()
{
    return getUserDataFolder().getChildFile ("Presets");
}

juce::File DataFolders::getFactoryPresetFolder()
{
    return getFactoryDataRoot().getChildFile ("Presets");
}

juce::File DataFolders::getManualFile()
{
    return getFactoryDataRoot().getChildFile (manualFileName);
}

juce::File DataFolders::getPrivateTempFolder()
{
    auto folder = getUserDataFolder().getChildFile ("tmp");
    if (! folder.isDirectory())
        folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return folder;
}
