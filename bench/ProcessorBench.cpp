// Cost of one block of the processor, side by side with the floor: a block
// handed to a processor whose processBlock does nothing (no play head read, no
// MIDI in or out), built with the same JUCE and the same flags. What lies
// between the two is everything a block of ours does.

#include <benchmark/benchmark.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "BenchSupport.h"
#include "tests/PassThroughProcessor.h"

namespace
{
    template <typename Processor, typename... Args>
    void runBlocks (benchmark::State& state, Args... args)
    {
        BenchFolders folders;
        Processor processor (args...);
        processor.enableAllBuses();
        prepareAndRunRollingBlocks (state, processor, 4096);
    }

    void BM_Block_Floor_EmptyProcessBlock (benchmark::State& state)
    {
        runBlocks<PassThroughProcessor> (state);
    }

    void BM_Block_Zelvanto3_MidiEffect (benchmark::State& state)
    {
        runBlocks<Zelvanto3AudioProcessor> (state, Zelvanto3AudioProcessor::Flavour::midiEffect);
    }

    void BM_Block_Zelvanto3_Instrument (benchmark::State& state)
    {
        runBlocks<Zelvanto3AudioProcessor> (state, Zelvanto3AudioProcessor::Flavour::instrument);
    }
}

BENCHMARK (BM_Block_Floor_EmptyProcessBlock)->Arg (64)->Arg (512);
BENCHMARK (BM_Block_Zelvanto3_MidiEffect)->Arg (64)->Arg (512);
BENCHMARK (BM_Block_Zelvanto3_Instrument)->Arg (64)->Arg (512);
