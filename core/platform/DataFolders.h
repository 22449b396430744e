#pragma once

#include <juce_core/juce_core.h>

/** Where the plug-in keeps its files on this system.

    Per-user data (error log, settings, user presets, user curves, temporary MIDI
    files) lives in "Zelvanto 3" under the user's configuration folder
    ($XDG_CONFIG_HOME, else ~/.config). Factory data (presets, common curves, the
    manual, the all-users settings file) lives in one installed folder, taken from
    the environment variable ZELVANTO3_DATA_DIR when it is set, else from the folder
    the build was configured to install into.
*/
class DataFolders
{
public:
    static constexpr const char* productFolderName = "Zelvanto 3";
    static constexpr const char* factoryRootVariable = "ZELVANTO3_DATA_DIR";

    /** The user's own data folder ("~/.config/Zelvanto 3"). */
    static juce::File getUserDataFolder();

    /** The folder of the installed factory data. */
    static juce::File getFactoryDataRoot();

    /** Replaces the factory data folder for the rest of the process (tests only). */
    static void setFactoryDataRoot (const juce::File& folder);

    static juce::File getUserPresetFolder();
    static juce::File getFactoryPresetFolder();

    /** Curve files: the user's own, which curve editors save into, and the
        factory's, which are only read. */
    static juce::File getUserCurveFolder();
    static juce::File getFactoryCurveFolder();

    /** The file that names the plug-in a scan is opening ("BrokenPlugins.txt"):
        what it names when a scan did not finish took the process down. */
    static juce::File getDeadMansPedalFile();

    /** The user manual, installed with the factory data. */
    static juce::File getManualFile();
    static constexpr const char* manualFileName = "Zelvanto 3 Manual.pdf";

    /** A private folder (mode 0700) for temporary files such as dragged MIDI files. */
    static juce::File getPrivateTempFolder();
};
