// Generation time of the densest loop, and the block cost of playing it, next to
// the pass-through processor of ProcessorBench.cpp.

#include <benchmark/benchmark.h>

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
}

BENCHMARK (BM_GenerateDensestLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GenerateDensestLoop_AsSequence)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Block_Zelvanto3_PlayingDensestLoop)->Arg (64)->Arg (512);
