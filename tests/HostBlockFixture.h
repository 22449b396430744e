#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "NoteLedger.h"
#include "PluginTestHost.h"

namespace PluginTestHost
{
    /** A built binary played block by block as a host plays it: one instance
        made and prepared (createPrepared), a play head at 120 BPM in 4/4 that
        follows the host's position, the host's audio and MIDI buffers, sized
        once, and a ledger of every note the host was sent. The instance's
        resources are released when the host goes. */
    class BlockHost
    {
    public:
        /** What the host's position does in a block with the transport
            stopped: some hosts keep counting samples, others hold it. */
        enum class StoppedTransport { holdsPosition, movesOn };

        static constexpr double bpm = 120.0;

        BlockHost (Format f, double rate, int samplesPerBlock, StoppedTransport stopped)
            : format (f), sampleRate (rate), blockSize (samplesPerBlock), stoppedTransport (stopped), loader (f)
        {
            midi.ensureSize (1 << 18);
        }

        virtual ~BlockHost()
        {
            if (instance != nullptr)
                instance->releaseResources();
        }

        /** Makes the instance; a fatal failure when it cannot be made. */
        void open()
        {
            juce::String error;
            instance = createPrepared (loader, sampleRate, blockSize, playHead, error);
            ASSERT_NE (instance, nullptr) << error;
            audio.setSize (juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
        }

        /** Restores a save of the plug-in in which the parameters named by id
            have these values and, unless it is empty, the loop is `loop`, as a
            host restores its project. */
        void restoreWith (const std::map<juce::String, double>& values, const juce::String& loop = {})
        {
            auto tree = savedPluginState (*instance);
            ASSERT_NE (tree, nullptr);

            for (const auto& [id, value] : values)
            {
                auto* param = tree->getChildByAttribute ("id", id);
                ASSERT_NE (param, nullptr) << id;
                param->setAttribute ("value", value);
            }

            if (loop.isNotEmpty())
                tree->setAttribute ("midiClip", loop);

            ASSERT_TRUE (restorePluginState (*instance, format, *tree));
        }

        /** One block at `position` with the transport rolling or stopped: the
            `input` as the block's MIDI, the plug-in's block or, `bypassed`, its
            bypassed block. What came out goes into the ledger and is returned
            (until the next block). The position moves on a block while playing,
            and while stopped when the host's position does. */
        const juce::MidiBuffer& playBlock (const juce::MidiBuffer& input = {}, bool playing = true, bool bypassed = false)
        {
            playHead.setPlaying (bpm, sampleRate, position, playing);
            midi.clear();
            midi.addEvents (input, 0, -1, 0);
            audio.clear();

            if (bypassed)
                instance->processBlockBypassed (audio, midi);
            else
                instance->processBlock (audio, midi);

            ledger.apply (midi, position);

            if (playing || stoppedTransport == StoppedTransport::movesOn)
                position += blockSize;
            return midi;
        }

        const Format format;
        const double sampleRate;
        const int blockSize;
        const StoppedTransport stoppedTransport;
        Loader loader;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        TestPlayHead playHead;
        juce::int64 position = 0;
        NoteLedger ledger;

    private:
        juce::AudioBuffer<float> audio;
        juce::MidiBuffer midi;
    };

    inline Format formatOf (Format f)   { return f; }

    template <typename... Rest>
    Format formatOf (const std::tuple<Format, Rest...>& param)   { return std::get<0> (param); }

    /** A test of the built binaries in each format: `Param` is the format, or a
        tuple that starts with it. The fixture's constructor takes the host's
        settings after the format (for a BlockHost: the sample rate, the block
        size and what a stopped transport does); SetUp makes the instance. */
    template <typename Param, typename Host = BlockHost>
    class HostBlockFixture  : public ::testing::TestWithParam<Param>, protected Host
    {
    protected:
        template <typename... Settings>
        explicit HostBlockFixture (Settings&&... settings)
            : Host (formatOf (::testing::TestWithParam<Param>::GetParam()), std::forward<Settings> (settings)...)
        {
        }

        void SetUp() override   { ASSERT_NO_FATAL_FAILURE (this->open()); }
    };
}
