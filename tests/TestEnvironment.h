#pragma once

#include <atomic>
#include <memory>

#include <juce_events/juce_events.h>
#include <cstdlib>

#include "core/platform/DataFolders.h"

/** Points HOME, XDG_CONFIG_HOME and the factory data folder at fresh temporary
    folders for the life of the object, so a test never touches the real user's
    files. The folders are deleted afterwards.
*/
class ScopedTestFolders
{
public:
    /** Made under `parent` when one is given, else in the system's temporary folder. */
    explicit ScopedTestFolders (const juce::File& parent = {})
        : root (parent == juce::File() ? juce::File::createTempFile ("zv3test")
                                       : parent.getNonexistentChildFile ("child", ".zv3test", false))
    {
        root.createDirectory();
        home = root.getChildFile ("home");
        config = home.getChildFile (".config");
        factory = root.getChildFile ("factory");
        config.createDirectory();
        factory.createDirectory();

        previousHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        previousConfig = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
        previousFactory = DataFolders::getFactoryDataRoot();

        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        ::setenv (DataFolders::factoryRootVariable, factory.getFullPathName().toRawUTF8(), 1);
        DataFolders::setFactoryDataRoot (factory);
    }

    ~ScopedTestFolders()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        if (previousConfig.isEmpty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
        DataFolders::setFactoryDataRoot (previousFactory);
        root.deleteRecursively();
    }

    juce::File userDataFolder() const  { return DataFolders::getUserDataFolder(); }

    juce::File root, home, config, factory;

private:
    juce::String previousHome, previousConfig;
    juce::File previousFactory;
};

#ifdef ZV3_TEST_SOURCE_DIR   // the test programs know the source tree; the fuzzers do not
/** Puts the source tree's "Init" preset into the factory preset folder, as an
    installed plug-in has it there: a processor starts from it. */
inline bool installInitPreset()
{
    const auto init = juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory/Presets/Init.zv3pre");
    const auto factoryPresets = DataFolders::getFactoryPresetFolder();
    factoryPresets.createDirectory();
    return init.copyFileTo (factoryPresets.getChildFile ("Init.zv3pre"));
}
#endif

/** Sets an environment variable, or with nullptr removes it, for the life of
    the object. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const char* value)
        : name (nameToSet)
    {
        if (const auto* old = std::getenv (name))
            previous = juce::String::fromUTF8 (old), hadValue = true;

        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ScopedEnvironment (const char* nameToSet, const juce::String& value)
        : ScopedEnvironment (nameToSet, value.toRawUTF8()) {}

    ~ScopedEnvironment()
    {
        if (hadValue)
            ::setenv (name, previous.toRawUTF8(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    juce::String previous;
    bool hadValue = false;
    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};

/** Lets the message thread run until `done` holds, for at most `maxMilliseconds`. */
template <typename Condition>
bool dispatchUntil (Condition&& done, int maxMilliseconds = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

/** Lets the message thread run what was posted so far: a marker posted now runs
    after it. False when the marker did not run in time. */
inline bool runMessagesPostedSoFar()
{
    auto marker = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([marker] { *marker = true; });
    return dispatchUntil ([marker] { return marker->load(); }, 10000);
}

/** Every byte of a file as it is on disk now; empty when it cannot be read. */
inline juce::MemoryBlock fileBytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}
