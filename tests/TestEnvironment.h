#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>

#include "core/DataFolders.h"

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
