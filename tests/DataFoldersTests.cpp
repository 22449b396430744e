// Where the plug-in keeps the user's files.

#include <gtest/gtest.h>

#include "core/platform/DataFolders.h"
#include "TestEnvironment.h"

// The three cases run in turn in one process, and each sets or clears XDG_CONFIG_HOME before
// asking for the folder, so no case depends on what the one before left behind; the relative and
// unset rows both expect the .config folder under folders.home.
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
        // An empty string in this table marks the unset case, so the variable is removed rather
        // than set to empty; the set-but-empty value is checked in the next test.
        if (c.xdg.isEmpty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", c.xdg.toRawUTF8(), 1);

        // Every expected path is its base plus the same fixed child folder name, and streaming
        // c.xdg names the failing case.
        EXPECT_EQ (DataFolders::getUserDataFolder(), c.expectedBase.getChildFile ("Zelvanto 3")) << c.xdg;
    }
}

// HOME and XDG_CONFIG_HOME change between calls on the same process, so the test passes only if
// each call reads the environment afresh rather than reusing an earlier answer.
TEST (DataFolders, TheUserFolderFollowsEveryChangeOfTheEnvironment)
{
    ScopedTestFolders folders;
    const auto first = folders.root.getChildFile ("first home");
    const auto second = folders.root.getChildFile ("second home");
    const auto config = folders.root.getChildFile ("config");
    // configPath is kept as a named String so the raw UTF-8 pointers stored in the table below
    // stay valid for the whole loop.
    const auto configPath = config.getFullPathName();

    // XDG_CONFIG_HOME null: unset.
    struct Case { juce::File home; const char* xdg; juce::File expectedBase; };
    // Order matters: rows three and four keep XDG_CONFIG_HOME while HOME changes, so it must win
    // whatever HOME is, and row five drops it again and must fall back to first's .config.
    const Case cases[] = {
        { first, nullptr, first.getChildFile (".config") },
        { second, nullptr, second.getChildFile (".config") },
        { second, configPath.toRawUTF8(), config },
        { first, configPath.toRawUTF8(), config },
        { first, nullptr, first.getChildFile (".config") },
        { second, "", second.getChildFile (".config") },    // set but empty: as unset
    };

    for (const auto& c : cases)
    {
        ::setenv ("HOME", c.home.getFullPathName().toRawUTF8(), 1);

        if (c.xdg == nullptr)
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", c.xdg, 1);

        EXPECT_EQ (DataFolders::getUserDataFolder(), c.expectedBase.getChildFile ("Zelvanto 3"))
            << c.home.getFullPathName() << " / " << (c.xdg != nullptr ? c.xdg : "unset");
    }
}
