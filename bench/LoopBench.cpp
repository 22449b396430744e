// Generation time of the densest loop, and the block cost of playing it, next to
// the pass-through processor of ProcessorBench.cpp.

#include <benchmark/benchmark.h>

#include "core/Zelvanto3AudioProcessor.h"
#include "BenchSupport.h"
#include "core/ParameterSet.h"

namespace
{
    struct DenseProcessor
    {
        DenseProcessor()
        {
            processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);

            for (auto* id : NoteCreator::lengthIds)
                set (id, 127.0f);
            for (int v = 1; v <= 16; ++v)
                set ("p." + juce::String (v), 127.0f);
            for (auto* id : NoteCreator::pitchClassIds)
                set (id, 127.0f);
            for (auto& lane : ParameterSet::getLaneIds())
            {
                set (lane + ".c", 127.0f);
                set (lane + ".g", 127.0f);
            }
            set ("looplength", 128.0f);
        }

        ~DenseProcessor()
        {
            processor.reset();
        }

        void set (const juce::String& id, float value)
        {
            auto* p = processor->valueTreeState.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        BenchFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
    };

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

    void BM_Block_Zelvanto3_PlayingDensestLoop (benchmark::State& state)
    {
        DenseProcessor dense;
        auto& processor = *dense.processor;
        std::srand (42);
        processor.setMidiClip (processor.loopGenerator.generateLoop(), true);

        const auto blockSize = (int) state.range (0);
        constexpr double sampleRate = 48000.0;
        RollingPlayHead playHead;
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);

        runRollingBlocks (state, processor, playHead, blockSize, sampleRate, 1 << 16);
    }
}

BENCHMARK (BM_GenerateDensestLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Block_Zelvanto3_PlayingDensestLoop)->Arg (64)->Arg (512);
