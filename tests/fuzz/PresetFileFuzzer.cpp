// Preset files: a ".zv3pre" in the user preset folder whose contents are the
// input, loaded by the processor's preset manager the way the preset browser does
// (the list was scanned while the file was still a good preset, so the loader
// meets whatever the file has become since), then the folder scanned again.
//
// After every input:
//   - a refused file says so in the log and leaves the state byte for byte as it
//     was and the current preset unchanged;
//   - an accepted file makes that preset current, and the state it gave saves as
//     a host chunk that the processor accepts again;
//   - a scan of a folder holding the file still lists the factory presets, "Init" first.

#include "FuzzSupport.h"
#include "core/platform/DataFolders.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editor/NotificationToast.h"

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    struct Setup
    {
        Setup()
            : processor (Flavour::midiEffect),
              toastStack (processor.getNotifications()),
              presetFile (DataFolders::getUserPresetFolder().getChildFile ("Fuzzed.zv3pre"))
        {
            // A good preset under that name: the factory "Init" as a user preset.
            goodText = DataFolders::getFactoryPresetFolder().getChildFile ("Init.zv3pre").loadFileAsString()
                          .replace ("presetname=\"Init\"", "presetname=\"Fuzzed\"");
            presetFile.getParentDirectory().createDirectory();
        }

        juce::MemoryBlock save()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        /** Dismisses the toasts shown, as the user does, so none is kept for a window. */
        void dismissToasts()
        {
            while (! toastStack.toasts.isEmpty())
                toastStack.changeListenerCallback (toastStack.toasts.getFirst());
        }

        /** Lists the folder with the good file in place; the index it got. */
        int scanWithGoodFile()
        {
            presetFile.replaceWithText (goodText);
            processor.getPresetManager().scanPresets();
            return processor.getPresetManager().getPresetByFile (presetFile).index;
        }

        Zelvanto3AudioProcessor processor;
        // The toasts the loads raise are shown here and dismissed after each input.
        NotificationToast toastStack;
        juce::File presetFile;
        juce::String goodText;
    };

    juce::String stateText (const juce::MemoryBlock& block)
    {
        return block.getSize() > 8 ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                             (int) block.getSize() - 8)
                                   : juce::String();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& environment = zv3fuzz::Environment::get();
    static auto& setup = *new Setup();
    auto& processor = setup.processor;
    auto& manager = processor.getPresetManager();

    processor.getLoopGenerator().waitUntilIdle (60000);
    environment.pumpMessages();
    setup.dismissToasts();

    const auto index = setup.scanWithGoodFile();
    zv3fuzz::check (index > 0, "the good user preset was not listed");

    // A different preset is current before the load, so a load that wrongly
    // changes it shows.
    manager.loadPreset (0);
    processor.getLoopGenerator().waitUntilIdle (60000);
    environment.pumpMessages();

    zv3fuzz::check (setup.presetFile.replaceWithData (data, size), "the preset file could not be written");

    environment.captureLog();
    const auto before = setup.save();
    const auto currentBefore = manager.getCurrentPreset();

    manager.loadPreset (index);
    processor.getLoopGenerator().waitUntilIdle (60000);

    const auto after = setup.save();
    const auto current = manager.getCurrentPreset();
    const auto refused = environment.log.contains ("Error loading preset data");

    if (refused)
    {
        zv3fuzz::check (environment.log.contains ("ERROR: Couldn't load preset!"),
                        "a refused preset was not reported", environment.log.all());
        zv3fuzz::check (after == before, "a refused preset changed the state",
                        stateText (before) + "\n---\n" + stateText (after));
        zv3fuzz::check (current.file == currentBefore.file && current.name == currentBefore.name,
                        "a refused preset changed the current preset", current.name);
    }
    else
    {
        zv3fuzz::check (current.file == setup.presetFile, "an accepted preset did not become current",
                        current.file.getFullPathName());

        // What a preset gave is state like any other: the host may save and restore it.
        environment.captureLog();
        processor.setStateInformation (after.getData(), (int) after.getSize());
        zv3fuzz::check (environment.log.contains ("Plugin state restored"),
                        "the state of an accepted preset was refused as host state",
                        environment.log.all() + "\n---\n" + stateText (after));
        processor.getLoopGenerator().waitUntilIdle (60000);
        zv3fuzz::checkSequence (processor.getLoopStore().getCurrent()->toSequence(), "malformed loop from a preset");
    }

    // The scan meets the file as it is now.
    manager.scanPresets();
    const auto init = manager.getPresetByIndex (0);
    zv3fuzz::check (init.name == ZVPresetManager2::initPresetName && init.isFactory,
                    "the scan lost \"Init\" at index 0", init.name);
    for (const auto& preset : manager.getPresetList())
        zv3fuzz::check (preset.file.existsAsFile(), "the scan listed a file that is not there");

    setup.dismissToasts();
    return 0;
}
