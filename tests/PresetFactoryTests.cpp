// The factory presets shipped under resources/factory/Presets: they are what the
// product's own save code writes, and each one loads into the real processor.
//
// To write them again (after the default state gains properties, say), run the
// writer built beside the tests:
//   build/tests/zv3_write_factory_presets

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/ZVPresetManager2.h"
#include "editor/NotificationToast.h"
#include "core/platform/DataFolders.h"
#include "FactoryPresetDefinitions.h"
#include "TestEnvironment.h"

namespace
{
    using namespace FactoryPresetDefinitions;

    // Resolves the factory folder inside the source tree given by ZV3_TEST_SOURCE_DIR, so these
    // tests read the preset files that are checked in next to the code.
    juce::File sourceFactoryRoot()
    {
        return juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory");
    }
}

TEST (FactoryPresets, AreListedWithInitFirstAndTheirCategories)
{
    ScopedTestFolders folders;
    // Factory lookups are pointed at the source tree before the processor and manager are built,
    // so the manager below sees the checked-in presets.
    DataFolders::setFactoryDataRoot (sourceFactoryRoot());
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);
    ZVPresetManager2 manager (processor.getValueTreeState(), processor.getNotifications());

    const auto list = manager.getPresetList();
    const auto expected = factoryPresets();
    // ASSERT rather than EXPECT: when the count differs from the definitions the test stops here,
    // before list[0] is read from a list that might be empty.
    ASSERT_EQ ((size_t) list.size(), expected.size());
    EXPECT_EQ (list[0].name, "Init");

    auto subfolders = manager.getFactorySubfolders();
    // Sorted case-sensitively (ignoreCase is false), so the comparison does not depend on the
    // order in which the manager returns the folders.
    subfolders.sort (false);
    EXPECT_EQ (subfolders, juce::StringArray ({ "Bass", "Chords", "Melodic" }));

    for (const auto& preset : expected)
    {
        const auto info = manager.getPresetByName (preset.name);
        EXPECT_TRUE (info.isFactory) << preset.name;
        EXPECT_EQ (info.category, juce::String (preset.folder)) << preset.name;
        EXPECT_EQ (info.description, juce::String (preset.description)) << preset.name;
        EXPECT_FALSE (info.hasSynth);
    }
}

TEST (FactoryPresets, EachLoadsIntoTheProcessorAndSavesBackToTheSameBytes)
{
    ScopedTestFolders folders;
    DataFolders::setFactoryDataRoot (sourceFactoryRoot());

    for (const auto& preset : factoryPresets())
    {
        // A fresh processor and manager for each preset, so every load starts from the defaults
        // and nothing one preset set can make the next one pass.
        Zelvanto3AudioProcessor processor (Flavour::instrument);
        // Built on the processor's notifications so that any warning raised while loading lands in
        // stack.toasts, which must stay empty.
        NotificationToast stack (processor.getNotifications());
        ZVPresetManager2 manager (processor.getValueTreeState(), processor.getNotifications());

        const auto info = manager.getPresetByName (preset.name);
        // A negative index means the name was not found; the ASSERT keeps loadPreset from being
        // called with it.
        ASSERT_GE (info.index, 0) << preset.name;
        manager.loadPreset (info.index);

        EXPECT_EQ (manager.getCurrentPreset().file, info.file) << preset.name;
        EXPECT_TRUE (stack.toasts.isEmpty()) << preset.name;

        // What the product writes for this state is exactly what ships.
        manager.savePreset (preset.name, preset.description);
        // The save goes to the user preset folder as "<name>.zv3pre"; comparing the whole text
        // demands that the shipped file matches what the save code writes, byte for byte.
        const auto userCopy = DataFolders::getUserPresetFolder().getChildFile (juce::String (preset.name) + ".zv3pre");
        EXPECT_EQ (userCopy.loadFileAsString(), info.file.loadFileAsString()) << preset.name;

        // Removed so the user folder holds no copy of this preset while the next one is loaded and
        // saved.
        userCopy.deleteFile();
    }
}

TEST (FactoryPresets, InitHoldsTheParameterDefaults)
{
    ScopedTestFolders folders;
    DataFolders::setFactoryDataRoot (sourceFactoryRoot());
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);
    ZVPresetManager2 manager (processor.getValueTreeState(), processor.getNotifications());

    // Move everything away from its default, then load "Init".
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);

    // Because of the 0.5 split above, every parameter now sits away from its default (a default of
    // 0.5 is moved to 1.0), so only the load can bring each one back.
    manager.loadPreset (manager.getPresetByName ("Init").index);

    for (auto* parameter : processor.getParameters())
    {
        // The cast is asserted so paramID can name the parameter; getValue and getDefaultValue are
        // both normalised to 0..1, which the 1e-6 tolerance is measured against.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->paramID;
    }

    const auto& state = processor.getValueTreeState().state;
    // Non-parameter properties are compared as the text the state holds, e.g. "960.0" and not 960.
    EXPECT_EQ (state["ppq"].toString(), "960.0");
    EXPECT_EQ (state["nume"].toString(), "4");
    EXPECT_EQ (state["deno"].toString(), "4");
    EXPECT_EQ (state["version"].toString(), "3.0.5");
    // Pins the exact number of children in the loaded state, so any change to that set shows up
    // here and calls for writing the presets again.
    EXPECT_EQ (state.getNumChildren(), 116);
}

TEST (FactoryPresets, ShowWhatTheGeneratorCanDo)
{
    ScopedTestFolders folders;
    DataFolders::setFactoryDataRoot (sourceFactoryRoot());
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);
    ZVPresetManager2 manager (processor.getValueTreeState(), processor.getNotifications());
    const auto& state = processor.getValueTreeState().state;
    // Reads the raw, denormalised value, so expectations are in parameter units (127, 30) rather
    // than 0..1.
    auto value = [&] (const char* id) { return processor.getValueTreeState().getRawParameterValue (id)->load(); };

    manager.loadPreset (manager.getPresetByName ("Pulse Bass").index);
    EXPECT_FLOAT_EQ (value ("key"), 30.0f);
    EXPECT_FLOAT_EQ (value ("o.2"), 127.0f);
    EXPECT_FLOAT_EQ (value ("o.4"), 0.0f);
    EXPECT_FLOAT_EQ (value ("p.1"), 127.0f);
    EXPECT_GT (value ("l.rest"), 0.0f);

    manager.loadPreset (manager.getPresetByName ("Four Chord Track").index);
    EXPECT_EQ (state["crds"].toString(), "0,1,2,3");
    EXPECT_EQ (state["chord.3"].toString(), "0|0|127|0|0|0|0|127|0|0|0|127|381|11520");
    EXPECT_EQ (state["selC"].toString(), "0");
    EXPECT_FLOAT_EQ (value ("p.1"), 0.0f);
    EXPECT_FLOAT_EQ (value ("p.3"), 127.0f);
    EXPECT_FALSE (state.hasProperty ("cc.1.cc"));

    // Loaded straight after the chord preset, so the checks below also show that a load replaces
    // the state's properties instead of merging into them.
    manager.loadPreset (manager.getPresetByName ("Cutoff Lead").index);
    EXPECT_FALSE (state.hasProperty ("crds"));   // nothing of the chord preset is left
    EXPECT_EQ (state["cc.1.cc"].toString(), "74");
    EXPECT_EQ (state["cc.2.cc"].toString(), "71");
    EXPECT_FLOAT_EQ (value ("cc.1.c"), 90.0f);
    EXPECT_FLOAT_EQ (value ("mod.c"), 50.0f);

    for (auto* lane : { "cc.1", "cc.2", "mod", "v" })
    {
        // Each lane keeps its weights under "<lane>.w" and its nodes under "<lane>.n" as JSON
        // text; for "mod" these are "mod.w" and "mod.n".
        const auto weights = juce::JSON::parse (state[juce::Identifier (juce::String (lane) + ".w")].toString());
        // ASSERTs stop the lane's checks when the text is not a JSON array, so size() is only
        // compared for arrays.
        ASSERT_TRUE (weights.isArray()) << lane;
        EXPECT_EQ (weights.size(), 127) << lane;
        const auto nodes = juce::JSON::parse (state[juce::Identifier (juce::String (lane) + ".n")].toString());
        ASSERT_TRUE (nodes.isArray()) << lane;
        EXPECT_GE (nodes.size(), 2) << lane;
    }
}
