// Where the plug-in keeps the user's files.

#include <gtest/gtest.h>

#include "core/DataFolders.h"
#include "TestEnvironment.h"

TEST (DataFolders, TheUserFolderFollowsXdgConfigHomeWhenItIsAnAbsolutePath)
{
    ScopedTestFolders folders;
    const auto elsewhere = folders.root.getChildFile ("elsewhere");

    struct Case { juce::String xdg; juce::File expectedBase; };
    const Case cases[] = {
        { elsewhere.getFullPathName(), elsewhere },                   // set and absolute: it wins
        { "relative/config", folders.home.getChildFile (".config") }, // relative: ignored
        { {}, folders.home.getChildFile (".config") },                // unset: ~/.config
    };

    for (const auto& c : cases)
    {
        if (c.xdg.isEmpty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", c.xdg.toRawUTF8(), 1);

        EXPECT_EQ (DataFolders::getUserDataFolder(), c.expectedBase.getChildFile ("Zelvanto 3")) << c.xdg;
    }
}
