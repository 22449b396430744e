// The program that writes the LV2 bundle's description loads the plug-in, and
// a plug-in instance keeps an error log and looks for its factory presets. Run
// at build time, it would write into the builder's own ~/.config and describe
// a plug-in without presets. This runs before the program's main: it points
// the home and configuration folders at the build folder and the factory data
// at the source tree.

#include <cstdlib>

namespace
{
    struct PrivateFolders
    {
        PrivateFolders()
        {
            ::setenv ("HOME", ZV3_LV2_HELPER_HOME, 1);
            ::setenv ("XDG_CONFIG_HOME", ZV3_LV2_HELPER_HOME "/.config", 1);
            ::setenv ("ZELVANTO3_DATA_DIR", ZV3_LV2_HELPER_FACTORY, 1);
        }
    };

    const PrivateFolders privateFolders;
}

#include <juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp>
