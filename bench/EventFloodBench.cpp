// A host that floods the plug-in with MIDI: every block brings the same number
// of incoming events (note-ons each followed by its note-off, spread over the
// block), passed on by thru and swung on the sixteenth grid at 0.75. A block
// sends at most 2048 events; swing holds back the rest for the next blocks, up
// to what its queue holds. 1,300 events a block all go out; 2,600 and 10,000 a
// block pile up, and once the queue is full each block also turns events away.
// Each iteration is one block of a rolling transport, so the figures are those
// of the flood's steady state: the queue full, the port full.

#include <benchmark/benchmark.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "BenchSupport.h"

namespace
{
    void setPlain (Zelvanto3AudioProcessor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** `count` events over `blockSize` samples: pairs of a note-on and its
        note-off, each pair on a key of its own among the 16 channels' 128. */
    juce::MidiBuffer floodBlock (int count, int blockSize)
    {
        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) count * 16);

        for (int i = 0; i < count; ++i)
        {
            const auto pair = i / 2;
            const auto channel = 1 + (pair / 128) % 16;
            const auto note = pair % 128;
            const auto message = i % 2 == 0 ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100)
                                            : juce::MidiMessage::noteOff (channel, note);
            // In time order, so each add finds its place at the end.
            midi.addEvent (message, (int) ((juce::int64) i * blockSize / count));
        }

        return midi;
    }

    void BM_Block_Zelvanto3_IncomingFloodThroughSwing (benchmark::State& state)
    {
        const auto eventsPerBlock = (int) state.range (0);
        constexpr int blockSize = 512;
        constexpr double sampleRate = 48000.0;

        BenchFolders folders;
        Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
        setPlain (processor, "loopMode", 3.0f);       // Off: the input alone goes out
        setPlain (processor, "thru", 1.0f);
        setPlain (processor, "swingamount", 0.75f);

        RollingPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto input = floodBlock (eventsPerBlock, blockSize);
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) (eventsPerBlock + 2 * MidiBlockOutput::capacity) * 16);
        double sent = 0.0;

        for (auto _ : state)
        {
            playHead.advance (blockSize, sampleRate);
            midi.clear();
            midi.data.addArray (input.data.begin(), input.data.size());
            processor.processBlock (audio, midi);
            sent += midi.getNumEvents();
        }

        state.counters["events_in"] = (double) eventsPerBlock;
        state.counters["events_out"] = sent / (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        state.counters["waiting"] = (double) processor.getSwingGenerator().getNumPendingEvents();
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }
}

BENCHMARK (BM_Block_Zelvanto3_IncomingFloodThroughSwing)->Arg (1300)->Arg (2600)->Arg (10000)->Unit (benchmark::kMicrosecond);
