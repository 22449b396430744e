// Writes the factory presets into the source tree (or into the folder given as
// the only argument) with the product's own save code, from the settings in
// FactoryPresetDefinitions.h. Run it after the default state gains properties,
// then let the tests check the files.

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/ZVPresetManager2.h"
#include "../FactoryPresetDefinitions.h"
#include "../TestEnvironment.h"

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    using namespace FactoryPresetDefinitions;

    const auto target = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory/Presets");

    try
    {
        for (const auto& preset : factoryPresets())
        {
            // Each preset is made from a fresh instance in private folders, so
            // nothing of the user's own files takes part.
            ScopedTestFolders folders;
            Zelvanto3AudioProcessor processor (Flavour::midiEffect);
            preset.setUp (processor);

            ZVPresetManager2 manager (processor.getValueTreeState(), processor.getNotifications());
            manager.savePreset (preset.name, preset.description);

            const auto written = manager.getCurrentPreset().file;
            const auto destination = presetFile (target, preset);
            destination.getParentDirectory().createDirectory();

            if (! written.existsAsFile() || ! written.copyFileTo (destination))
            {
                std::cerr << "could not write " << destination.getFullPathName() << "\n";
                return 1;
            }

            std::cout << destination.getFullPathName() << "\n";
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }

    return 0;
}
