#include "DataFolders.h"

#include <cstdlib>
#include <mutex>
#include <string>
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
    // Every new instance asks several times (the log, the settings, the presets),
    // and without XDG_CONFIG_HOME the framework reads a file of the user's
    // ("~/.config/user-dirs.dirs") to answer: the folder is worked out again,
    // and that file read again, only when HOME or XDG_CONFIG_HOME is not what it
    // was the last time.
    struct Known
    {
        std::mutex lock;
        std::string home, xdg;
        bool homeSet = false, xdgSet = false, valid = false;
        juce::File folder;
    };

    // Never destroyed: a host that calls exit() with instances alive destroys
    // static objects while other threads may still ask.
    static auto* const knownFolder = new Known();
    auto& known = *knownFolder;

    const auto* home = ::getenv ("HOME");
    const auto* xdg = ::getenv ("XDG_CONFIG_HOME");
    const std::lock_guard<std::mutex> guard (known.lock);

    const auto same = [] (bool wasSet, const std::string& was, const char* now)
    {
        return now != nullptr ? wasSet && was == now : ! wasSet;
    };

    if (! known.valid || ! same (known.homeSet, known.home, home) || ! same (known.xdgSet, known.xdg, xdg))
    {
        // The framework answers "~/.config" whatever XDG_CONFIG_HOME says; the XDG
        // rule is that a set, absolute XDG_CONFIG_HOME wins.
        const juce::String xdgPath (juce::CharPointer_UTF8 (xdg != nullptr ? xdg : ""));
        const auto base = xdgPath.isNotEmpty() && juce::File::isAbsolutePath (xdgPath)
                              ? juce::File (xdgPath)
                              : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

        known.homeSet = home != nullptr;
        known.home = home != nullptr ? home : "";
        known.xdgSet = xdg != nullptr;
        known.xdg = xdg != nullptr ? xdg : "";
        known.folder = base.getChildFile (productFolderName);
        known.valid = true;
    }

    return known.folder;
}

juce::File DataFolders::getDeadMansPedalFile()
{
    return getUserDataFolder().getChildFile ("BrokenPlugins.txt");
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

juce::File DataFolders::getUserCurveFolder()
{
    return getUserDataFolder().getChildFile ("Curves");
}

juce::File DataFolders::getFactoryCurveFolder()
{
    return getFactoryDataRoot().getChildFile ("Curves");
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
