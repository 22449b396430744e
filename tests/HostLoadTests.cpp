// The built binaries, loaded the way a host loads them.

#include <gtest/gtest.h>

#include "PluginTestHost.h"

using namespace PluginTestHost;

namespace
{
    class HostLoad  : public ::testing::TestWithParam<Format>
    {
    protected:
        std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 44100.0, int blockSize = 512)
        {
            juce::String error;
            auto instance = loader.create (sampleRate, blockSize, error);
            EXPECT_TRUE (error.isEmpty()) << error;
            return instance;
        }

        /** The product's own parameters, as the host lists them (VST3 adds the MIDI
            controller parameters after them, a bypass parameter and, with more
            than one preset, a program parameter). */
        static juce::Array<juce::AudioProcessorParameter*> productParameters (juce::AudioPluginInstance& instance)
        {
            juce::Array<juce::AudioProcessorParameter*> result;
            for (auto* p : instance.getParameters())
                if (! p->getName (64).startsWith ("MIDI CC ") && p->getName (64) != "Bypass" && p->getName (64) != "Program")
                    result.add (p);
            return result;
        }

        Loader loader { GetParam() };
    };

    juce::AudioProcessorParameter* findByName (juce::Array<juce::AudioProcessorParameter*>& params, const juce::String& name)
    {
        for (auto* p : params)
            if (p->getName (64) == name)
                return p;
        return nullptr;
    }
}

TEST_P (HostLoad, DescribesItselfWithProductNameVendorAndVersion)
{
    juce::String error;
    const auto description = loader.describe (error);
    ASSERT_TRUE (error.isEmpty()) << error;

    EXPECT_EQ (description.name, "Zelvanto 3");
    EXPECT_EQ (description.manufacturerName, "Zelvanto Software");
    EXPECT_EQ (description.isInstrument, GetParam() != Format::lv2);

    if (GetParam() == Format::lv2)
    {
        // JUCE's LV2 host reads no version; LV2 hosts find it, and the plug-in
        // class, in the bundle's description.
        const auto ttl = juce::File (binaryPath (Format::lv2)).getChildFile ("dsp.ttl").loadFileAsString();
        EXPECT_TRUE (ttl.contains ("doap:revision \"3.0.5\""));
        EXPECT_TRUE (ttl.contains ("a lv2:MIDIPlugin"));
    }
    else
    {
        // VST2 carries the version as a number, which JUCE prints with four parts.
        EXPECT_TRUE (description.version.startsWith ("3.0.5")) << description.version;
    }
}

TEST_P (HostLoad, ListsTheParametersInOrderWithDefaultsAndTexts)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    auto params = productParameters (*instance);
    ASSERT_EQ (params.size(), 116);

    // LV2 lists ports in its own order; VST2 and VST3 hosts address parameters by
    // index, so the order is part of the interface there.
    if (GetParam() != Format::lv2)
    {
        const std::pair<int, const char*> byIndex[] = {
            { 0, "Generate" }, { 1, "Loop Mode" }, { 8, "Quaver" }, { 28, "G." },
            { 48, "CC1 Chance" }, { 87, "Pitch Glide Defaults" }, { 88, "Loop Length" },
            { 104, "Song Key" }, { 105, "6 Notes" }, { 115, "16 Notes" } };

        for (auto& [index, name] : byIndex)
            EXPECT_EQ (params[index]->getName (64), name) << "index " << index;
    }

    // What a host shows: VST2 and VST3 ask the plug-in for its texts; LV2 hosts
    // show the plain value in the parameter's own range. VST2 has no defaults.
    struct Expected { const char* name; float plainDefault; float normalisedDefault; const char* text; };
    const Expected expected[] = {
        { "Loop Mode",      0,   0.0f,         "Loop" },
        { "Quaver",         127, 1.0f,         "1.00" },
        { "Legato Min",     100, 100.0f / 127, "0.79" },
        { "MIDI Thru",      1,   1.0f,         "On" },
        { "CC Only",        0,   0.0f,         "Off" },
        { "Swing Division", 0,   0.0f,         "16th" },
        { "Song Key",       0,   0.0f,         "C Major" },
        { "Synth Gain",     0,   1.0f,         "1.00" },
        { "Loop Length",    1,   0.0f,         "0.00" },
    };

    for (auto& e : expected)
    {
        auto* p = findByName (params, e.name);
        ASSERT_NE (p, nullptr) << e.name;

        if (GetParam() == Format::lv2)
        {
            EXPECT_EQ (p->getCurrentValueAsText(), juce::String (e.plainDefault)) << e.name;
            continue;
        }

        if (GetParam() == Format::vst3)
        {
            EXPECT_NEAR (p->getDefaultValue(), e.normalisedDefault, 1.0e-4f) << e.name;
        }

        EXPECT_NEAR (p->getValue(), e.normalisedDefault, 1.0e-4f) << e.name;
        EXPECT_EQ (p->getCurrentValueAsText(), e.text) << e.name;
    }

    auto* key = findByName (params, "Song Key");
    key->setValue (1.0f);
    EXPECT_EQ (key->getCurrentValueAsText(), GetParam() == Format::lv2 ? "33" : "B Minor");
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostLoad,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
