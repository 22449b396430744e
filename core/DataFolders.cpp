#include "DataFolders.h"

#include <sys/stat.h>

#ifndef ZV3_FACTORY_DATA_DIR
 #define ZV3_FACTORY_DATA_DIR "/usr/local/share/Zelvanto 3"
#endif

namespace
{
    juce::SpinLock factoryRootLock;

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
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile (productFolderName);
}

juce::File DataFolders::getFactoryDataRoot()
{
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

juce::File DataFolders::getPrivateTempFolder()
{
    auto folder = getUserDataFolder().getChildFile ("tmp");
    if (! folder.isDirectory())
        folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    return folder;
}
