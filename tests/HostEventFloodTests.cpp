// A host that floods the built binaries with MIDI through thru: 2,600 events in
// each of 40 blocks, more than the 2048 a block sends. What does not fit waits
// for the next blocks, in order, up to what swing's queue holds; beyond that
// new notes are dropped whole. No block sends more than its port takes, no
// event overtakes one that came before it, every note that goes out ends.

#include <gtest/gtest.h>
#include <tuple>

#include "EventFlood.h"
#include "PluginTestHost.h"

using namespace PluginTestHost;

namespace
{
    // As swing's queue holds at most (SwingGenerator::maxPendingEvents).
    constexpr int mostWaitingEvents = 1 << 14;

    struct FloodCase
    {
        const char* name;
        double swingAmount;
        int eventsPerBlock;
        bool drops;
    };

    class HostEventFlood  : public ::testing::TestWithParam<std::tuple<Format, FloodCase>>
    {
    protected:
        static constexpr double sampleRate = 48000.0;

        Format format() const        { return std::get<0> (GetParam()); }
        FloodCase floodCase() const  { return std::get<1> (GetParam()); }

        void SetUp() override
        {
            juce::String error;
            instance = createPrepared (loader, sampleRate, flood.blockSize, playHead, error);
            ASSERT_NE (instance, nullptr) << error;

            // Off, so the input alone goes out: thru passes it on, swing times it.
            auto tree = savedPluginState (*instance);
            ASSERT_NE (tree, nullptr);
            for (const auto& [id, value] : { std::pair<const char*, double> { "loopMode", 3.0 }, { "thru", 1.0 },
                                             { "swingamount", floodCase().swingAmount } })
            {
                auto* param = tree->getChildByAttribute ("id", id);
                ASSERT_NE (param, nullptr) << id;
                param->setAttribute ("value", value);
            }
            ASSERT_TRUE (restorePluginState (*instance, format(), *tree));
            flood.eventsPerBlock = floodCase().eventsPerBlock;
        }

        void TearDown() override
        {
            if (instance != nullptr)
                instance->releaseResources();
        }

        Loader loader { std::get<0> (GetParam()) };
        std::unique_ptr<juce::AudioPluginInstance> instance;
        TestPlayHead playHead;
        EventFlood flood;
    };
}

TEST_P (HostEventFlood, BlocksKeepTheLimitAndTheOrderAndEndEveryNote)
{
    constexpr int floodBlocks = 40, quietBlocks = 24;
    FloodOutput output (flood);
    juce::AudioBuffer<float> audio (juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                    flood.blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 18);

    for (int b = 0; b < floodBlocks + quietBlocks; ++b)
    {
        playHead.setPlaying (120.0, sampleRate, (juce::int64) b * flood.blockSize);
        midi.clear();
        if (b < floodBlocks)
            midi.data.addArray (flood.block (b).data);

        audio.clear();
        instance->processBlock (audio, midi);
        output.add (midi, b);
    }

    output.check (floodBlocks, mostWaitingEvents, floodCase().drops);
}

namespace
{
    std::string floodTestName (const ::testing::TestParamInfo<std::tuple<Format, FloodCase>>& info)
    {
        return std::string (formatName (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name;
    }

    constexpr FloodCase swungFlood { "Swung", 0.75, 2600, true };
    constexpr FloodCase straightFlood { "Straight", 0.5, 2600, true };
    constexpr FloodCase underTheLimit { "UnderTheLimit", 0.75, 1300, false };
    // As much as a block sends, swung: what swing delays piles up a little.
    constexpr FloodCase atTheLimit { "AtTheLimit", 0.75, 2048, false };
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostEventFlood,
                          ::testing::Combine (::testing::Values (Format::lv2, Format::vst2),
                                              ::testing::Values (swungFlood, straightFlood, underTheLimit, atTheLimit)),
                          floodTestName);

// The framework's VST3 hosting, which these tests use, hands a block at most
// 2048 events: its event list refuses the rest (Steinberg's limit) before the
// plug-in sees them, so no larger flood reaches the VST3 here.
INSTANTIATE_TEST_SUITE_P (BuiltVst3, HostEventFlood,
                          ::testing::Combine (::testing::Values (Format::vst3),
                                              ::testing::Values (underTheLimit, atTheLimit)),
                          floodTestName);
