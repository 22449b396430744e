// The factory presets shipped under resources/factory/Presets: they are what the
// product's own save code writes, and each one loads into the real processor.
//
// To write them again (after the default state gains properties, say), run
//   zv3_tests --gtest_also_run_disabled_tests --gtest_filter=FactoryPresets.DISABLED_WriteIntoSourceTree

#include <gtest/gtest.h>

#include "core/Zelvanto3AudioProcessor.h"
#include "core/ZVPresetManager2.h"
#include "core/DataFolders.h"
#include "TestEnvironment.h"

#include <functional>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    juce::File sourceFactoryRoot()
    {
        return juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory");
    }

    void set (Zelvanto3AudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.valueTreeState.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A curve as the curve editor stores it: nodes (x from the left, y from the
        top, both 0..1) and the 127 weights sampled from the polyline through them,
        level before the first node and after the last. */
    void setCurve (Zelvanto3AudioProcessor& p, const juce::String& laneId, std::vector<std::pair<double, double>> nodes)
    {
        juce::StringArray nodeTexts, weights;
        for (auto& [x, y] : nodes)
            nodeTexts.add ("[" + juce::String (x, 20) + ", " + juce::String (y, 20) + "]");

        for (int i = 0; i < 127; ++i)
        {
            const auto x = i / 126.0;
            auto y = nodes.front().second;

            if (x >= nodes.back().first)
                y = nodes.back().second;
            else
                for (size_t k = 1; k < nodes.size(); ++k)
                    if (x <= nodes[k].first)
                    {
                        const auto& [x0, y0] = nodes[k - 1];
                        const auto& [x1, y1] = nodes[k];
                        y = x <= x0 ? y0 : y0 + (y1 - y0) * (x - x0) / (x1 - x0);
                        break;
                    }

            weights.add (juce::String ((int) ((float) (1.0 - y) * 127.0f)));
        }

        auto& state = p.valueTreeState.state;
        state.setProperty (laneId + ".w", "[" + weights.joinIntoString (", ") + "]", nullptr);
        state.setProperty (laneId + ".n", "[" + nodeTexts.joinIntoString (", ") + "]", nullptr);
    }

    juce::String chordText (std::initializer_list<int> pitchClasses, int startTick)
    {
        int weights[12] = {};
        for (auto pc : pitchClasses)
            weights[pc] = 127;

        juce::StringArray fields;
        int total = 0;
        for (auto w : weights)
        {
            fields.add (juce::String (w));
            total += w;
        }
        fields.add (juce::String (total));
        fields.add (juce::String (startTick));
        return fields.joinIntoString ("|");
    }

    void clearWeights (Zelvanto3AudioProcessor& p, const juce::String& prefix, juce::StringArray ids)
    {
        for (auto& id : ids)
            set (p, prefix + id, 0.0f);
    }

    const juce::StringArray pitchIds { "c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b" };
    const juce::StringArray lengthIds { "dsq", "dsqd", "sq3", "sq", "sqd", "q3", "q", "qd", "c3", "c", "cd",
                                        "m3", "m", "md", "b3", "b" };

    struct FactoryPreset
    {
        const char* folder;   // empty: directly in the factory preset folder
        const char* name;
        const char* description;
        std::function<void (Zelvanto3AudioProcessor&)> setUp;
    };

    std::vector<FactoryPreset> factoryPresets()
    {
        return {
            { "", "Init", "The default settings: quavers on C4.", [] (Zelvanto3AudioProcessor&) {} },

            { "Bass", "Pulse Bass", "A driving A minor bass line in octaves 1 and 2, with rests, legato and a light 16th swing.",
              [] (Zelvanto3AudioProcessor& p)
              {
                  set (p, "key", 30.0f);   // A Minor
                  clearWeights (p, "n.", pitchIds);
                  set (p, "n.a", 127.0f); set (p, "n.e", 90.0f); set (p, "n.c", 60.0f);
                  set (p, "n.g", 40.0f);  set (p, "n.d", 30.0f);
                  set (p, "o.4", 0.0f); set (p, "o.1", 60.0f); set (p, "o.2", 127.0f);
                  clearWeights (p, "l.", lengthIds);
                  set (p, "l.sq", 127.0f); set (p, "l.q", 80.0f); set (p, "l.qd", 40.0f);
                  set (p, "l.rest", 40.0f);
                  set (p, "l.leg.low", 60.0f); set (p, "l.leg.high", 90.0f);
                  set (p, "looplength", 8.0f);
                  set (p, "swingamount", 0.56f);
                  setCurve (p, "v", { { 0.55, 0.5 }, { 0.8, 0.15 }, { 0.95, 0.6 } });
              } },

            { "Chords", "Four Chord Track", "Sustained three- and four-note chords that follow a chord track: Am, F, C and G, one bar each.",
              [] (Zelvanto3AudioProcessor& p)
              {
                  set (p, "key", 30.0f);   // A Minor
                  clearWeights (p, "n.", pitchIds);
                  set (p, "n.a", 127.0f); set (p, "n.c", 127.0f); set (p, "n.e", 127.0f);
                  set (p, "p.1", 0.0f); set (p, "p.3", 127.0f); set (p, "p.4", 50.0f);
                  set (p, "o.3", 60.0f); set (p, "o.4", 127.0f);
                  clearWeights (p, "l.", lengthIds);
                  set (p, "l.m", 127.0f); set (p, "l.c", 50.0f); set (p, "l.md", 20.0f);
                  set (p, "l.leg.low", 95.0f); set (p, "l.leg.high", 100.0f);
                  set (p, "looplength", 16.0f);
                  setCurve (p, "v", { { 0.4, 0.45 }, { 0.7, 0.35 } });

                  auto& state = p.valueTreeState.state;
                  state.setProperty ("chord.0", chordText ({ 0, 4, 9 }, 0), nullptr);       // Am (the base chord)
                  state.setProperty ("chord.1", chordText ({ 0, 5, 9 }, 3840), nullptr);    // F
                  state.setProperty ("chord.2", chordText ({ 0, 4, 7 }, 7680), nullptr);    // C
                  state.setProperty ("chord.3", chordText ({ 2, 7, 11 }, 11520), nullptr);  // G
                  state.setProperty ("crds", "0,1,2,3", nullptr);
                  state.setProperty ("selC", 0, nullptr);
              } },

            { "Melodic", "Cutoff Lead", "A D minor melody in semiquavers with lanes for filter cutoff (CC 74), resonance (CC 71) and the mod wheel.",
              [] (Zelvanto3AudioProcessor& p)
              {
                  set (p, "key", 20.0f);   // D Minor
                  clearWeights (p, "n.", pitchIds);
                  set (p, "n.d", 127.0f); set (p, "n.a", 110.0f); set (p, "n.f", 90.0f); set (p, "n.e", 70.0f);
                  set (p, "n.g", 60.0f);  set (p, "n.c", 60.0f);  set (p, "n.b", 30.0f);
                  set (p, "o.4", 127.0f); set (p, "o.5", 80.0f);
                  clearWeights (p, "l.", lengthIds);
                  set (p, "l.sq", 127.0f); set (p, "l.q", 80.0f); set (p, "l.qd", 30.0f); set (p, "l.sq3", 20.0f);
                  set (p, "l.rest", 20.0f);
                  set (p, "l.leg.low", 80.0f); set (p, "l.leg.high", 100.0f);
                  set (p, "looplength", 16.0f);
                  setCurve (p, "v", { { 0.5, 0.4 }, { 0.85, 0.2 } });

                  auto& state = p.valueTreeState.state;
                  set (p, "cc.1.c", 90.0f); set (p, "cc.1.g", 60.0f); set (p, "cc.1.d", 64.0f);
                  state.setProperty ("cc.1.cc", 74, nullptr);
                  setCurve (p, "cc.1", { { 0.1, 0.9 }, { 0.6, 0.3 }, { 0.9, 0.1 } });

                  set (p, "cc.2.c", 40.0f); set (p, "cc.2.g", 20.0f); set (p, "cc.2.d", 30.0f);
                  state.setProperty ("cc.2.cc", 71, nullptr);
                  setCurve (p, "cc.2", { { 0.1, 0.8 }, { 0.35, 0.4 }, { 0.6, 0.8 } });

                  set (p, "mod.c", 50.0f); set (p, "mod.g", 80.0f); set (p, "mod.d", 0.0f);
                  setCurve (p, "mod", { { 0.0, 0.2 }, { 0.5, 0.7 }, { 1.0, 1.0 } });
              } },
        };
    }

    juce::File presetFile (const juce::File& presetFolder, const FactoryPreset& preset)
    {
        auto folder = juce::String (preset.folder).isEmpty() ? presetFolder : presetFolder.getChildFile (preset.folder);
        return folder.getChildFile (juce::String (preset.name) + ".zv3pre");
    }
}

TEST (FactoryPresets, DISABLED_WriteIntoSourceTree)
{
    const auto target = sourceFactoryRoot().getChildFile ("Presets");

    for (const auto& preset : factoryPresets())
    {
        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor (Flavour::midiEffect);
        preset.setUp (processor);

        ZVPresetManager2 manager (processor.valueTreeState);
        manager.savePreset (preset.name, preset.description);

        const auto written = manager.getCurrentPreset().file;
        ASSERT_TRUE (written.existsAsFile()) << preset.name;

        const auto destination = presetFile (target, preset);
        destination.getParentDirectory().createDirectory();
        ASSERT_TRUE (written.copyFileTo (destination)) << destination.getFullPathName();
    }
}

TEST (FactoryPresets, AreListedWithInitFirstAndTheirCategories)
{
    ScopedTestFolders folders;
    DataFolders::setFactoryDataRoot (sourceFactoryRoot());
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);
    ZVPresetManager2 manager (processor.valueTreeState);

    const auto list = manager.getPresetList();
    const auto expected = factoryPresets();
    ASSERT_EQ ((size_t) list.size(), expected.size());
    EXPECT_EQ (list[0].name, "Init");

    auto subfolders = manager.getFactorySubfolders();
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
    juce::SharedResourcePointer<NotificationToast> stack;
    stack->toasts.clear();

    for (const auto& preset : factoryPresets())
    {
        Zelvanto3AudioProcessor processor (Flavour::instrument);
        ZVPresetManager2 manager (processor.valueTreeState);

        const auto info = manager.getPresetByName (preset.name);
        ASSERT_GE (info.index, 0) << preset.name;
        manager.loadPreset (info.index);

        EXPECT_EQ (manager.getCurrentPreset().file, info.file) << preset.name;
        EXPECT_TRUE (stack->toasts.isEmpty()) << preset.name;

        // What the product writes for this state is exactly what ships.
        manager.savePreset (preset.name, preset.description);
        const auto userCopy = DataFolders::getUserPresetFolder().getChildFile (juce::String (preset.name) + ".zv3pre");
        EXPECT_EQ (userCopy.loadFileAsString(), info.file.loadFileAsString()) << preset.name;

        stack->toasts.clear();
        userCopy.deleteFile();
    }
}

TEST (FactoryPresets, InitHoldsTheParameterDefaults)
{
    ScopedTestFolders folders;
    DataFolders::setFactoryDataRoot (sourceFactoryRoot());
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);
    ZVPresetManager2 manager (processor.valueTreeState);

    // Move everything away from its default, then load "Init".
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);

    manager.loadPreset (manager.getPresetByName ("Init").index);

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->paramID;
    }

    const auto& state = processor.valueTreeState.state;
    EXPECT_EQ (state["ppq"].toString(), "960.0");
    EXPECT_EQ (state["nume"].toString(), "4");
    EXPECT_EQ (state["deno"].toString(), "4");
    EXPECT_EQ (state["version"].toString(), "3.0.5");
    EXPECT_EQ (state.getNumChildren(), 116);
}

TEST (FactoryPresets, ShowWhatTheGeneratorCanDo)
{
    ScopedTestFolders folders;
    DataFolders::setFactoryDataRoot (sourceFactoryRoot());
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);
    ZVPresetManager2 manager (processor.valueTreeState);
    const auto& state = processor.valueTreeState.state;
    auto value = [&] (const char* id) { return processor.valueTreeState.getRawParameterValue (id)->load(); };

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

    manager.loadPreset (manager.getPresetByName ("Cutoff Lead").index);
    EXPECT_FALSE (state.hasProperty ("crds"));   // nothing of the chord preset is left
    EXPECT_EQ (state["cc.1.cc"].toString(), "74");
    EXPECT_EQ (state["cc.2.cc"].toString(), "71");
    EXPECT_FLOAT_EQ (value ("cc.1.c"), 90.0f);
    EXPECT_FLOAT_EQ (value ("mod.c"), 50.0f);

    for (auto* lane : { "cc.1", "cc.2", "mod", "v" })
    {
        const auto weights = juce::JSON::parse (state[juce::Identifier (juce::String (lane) + ".w")].toString());
        ASSERT_TRUE (weights.isArray()) << lane;
        EXPECT_EQ (weights.size(), 127) << lane;
        const auto nodes = juce::JSON::parse (state[juce::Identifier (juce::String (lane) + ".n")].toString());
        ASSERT_TRUE (nodes.isArray()) << lane;
        EXPECT_GE (nodes.size(), 2) << lane;
    }
}
