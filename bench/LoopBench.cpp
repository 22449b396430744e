// Generation time of the densest loop, and the block cost of playing it, next to
// the pass-through processor of ProcessorBench.cpp.

#include <benchmark/benchmark.h>

#include "core/audio/LoopPlayback.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "BenchSupport.h"
#include "DenseProcessor.h"

namespace
{
    /** The densest loop as the generation thread makes it: drawn, ordered and
        written once into the flat loop that is handed over and played. */
    void BM_GenerateDensestLoop (benchmark::State& state)
    {
        DenseProcessor dense;
        std::size_t events = 0;

        for (auto _ : state)
        {
            RandomSource random (42);
            auto loop = dense.processor->getLoopGenerator().generateLoop (random);
            events = (std::size_t) loop.getNumEvents();
            benchmark::DoNotOptimize (loop.begin());
        }

        state.counters["events"] = (double) events;
    }

    /** The same loop built as a juce::MidiMessageSequence as well, as a view or
        an export that needs one does: the cost of one allocation per event. */
    void BM_GenerateDensestLoop_AsSequence (benchmark::State& state)
    {
        DenseProcessor dense;
        std::size_t events = 0;

        for (auto _ : state)
        {
            RandomSource random (42);
            auto sequence = dense.processor->getLoopGenerator().generateLoop (random).toSequence();
            events = (std::size_t) sequence.getNumEvents();
            benchmark::DoNotOptimize (sequence.getEventPointer (0));
        }

        state.counters["events"] = (double) events;
    }

    void BM_Block_Zelvanto3_PlayingDensestLoop (benchmark::State& state)
    {
        DenseProcessor dense;
        auto& processor = *dense.processor;
        RandomSource random (42);
        processor.setMidiClip (FlatLoop::share (processor.getLoopGenerator().generateLoop (random)), true);
        prepareAndRunRollingBlocks (state, processor, 1 << 16);
    }

    /** The first block of a loop with state.range(0) controller messages at tick
        0, as a restored state may hold: the worst block such a loop has, since
        it is the one with everything due. Each round starts the loop afresh. */
    void BM_Block_LoopPlayback_EventsAtTickZero (benchmark::State& state)
    {
        FlatLoop::Events events;
        for (int c = 0; c < (int) state.range (0); ++c)
            events.push_back ({ 0, { (juce::uint8) (0xb0 | (c % 16)), (juce::uint8) ((c / 16) % 120), (juce::uint8) (c % 128) } });

        LoopPlayback playback;
        playback.sampleRate = 48000.0;
        playback.install (FlatLoop::share (FlatLoop (std::move (events))));

        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) MidiBlockOutput::capacity * 9);
        juce::Array<int> sounding;
        int written = 0;

        for (auto _ : state)
        {
            midi.clear();
            playback.takeSoundingNotes (sounding);
            playback.renderBlock (midi, 512, 120.0, 0.0, true, 4.0);
            written = midi.getNumEvents();
            benchmark::DoNotOptimize (midi.data.begin());
        }

        state.counters["written"] = (double) written;
    }
}

BENCHMARK (BM_GenerateDensestLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GenerateDensestLoop_AsSequence)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Block_Zelvanto3_PlayingDensestLoop)->Arg (64)->Arg (512);
BENCHMARK (BM_Block_LoopPlayback_EventsAtTickZero)->Arg (10000)->Arg (100000)->Unit (benchmark::kMicrosecond);
