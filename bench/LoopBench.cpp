// Generation time of the densest loop, and the block cost of playing it, next to
// the pass-through processor of ProcessorBench.cpp.

#include <benchmark/benchmark.h>

#include "core/Zelvanto3AudioProcessor.h"
#include "BenchSupport.h"
#include "DenseProcessor.h"

namespace
{
    void BM_GenerateDensestLoop (benchmark::State& state)
    {
        DenseProcessor dense;
        std::size_t events = 0;

        for (auto _ : state)
        {
            std::srand (42);
            auto loop = dense.processor->loopGenerator.generateLoop();
            events = (std::size_t) loop.getNumEvents();
            benchmark::DoNotOptimize (loop);
        }

        state.counters["events"] = (double) events;
    }

    /** The same loop left in the flat list generateLoop() writes its sequence
        from: the generation without the sequence's allocation per event. */
    void BM_GenerateDensestLoop_Flat (benchmark::State& state)
    {
        DenseProcessor dense;
        LoopEventList events;
        std::size_t count = 0;

        for (auto _ : state)
        {
            std::srand (42);
            dense.processor->loopGenerator.generateLoop (events);
            count = events.size();
            benchmark::DoNotOptimize (&events[0]);
        }

        state.counters["events"] = (double) count;
    }

    void BM_Block_Zelvanto3_PlayingDensestLoop (benchmark::State& state)
    {
        DenseProcessor dense;
        auto& processor = *dense.processor;
        std::srand (42);
        processor.setMidiClip (processor.loopGenerator.generateLoop(), true);
        prepareAndRunRollingBlocks (state, processor, 1 << 16);
    }
}

BENCHMARK (BM_GenerateDensestLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GenerateDensestLoop_Flat)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Block_Zelvanto3_PlayingDensestLoop)->Arg (64)->Arg (512);
