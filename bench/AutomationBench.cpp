// Every parameter automated in every block, next to a pass-through processor with
// the same 116 parameters, built with the same JUCE and the same flags:
//
//   BM_Automation_Zelvanto3  vs  BM_Automation_Reference
//
// Each block is preceded by a new value for every parameter, delivered as the
// VST2 wrapper delivers a host's automation (the value set and the listeners
// told, unless it did not change), on a thread of its own as a host's audio
// thread: the message thread's own path (tables rebuilt at once, the state
// written) is the window's, not automation's.

#include <benchmark/benchmark.h>
#include <vector>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/ParameterIds.h"
#include "BareParameterProcessor.h"
#include "BenchSupport.h"

namespace
{
    /** New values for all of a processor's parameters, one row per block, made
        in advance so both processors get the same ones and drawing them is not
        measured. */
    class HostAutomation
    {
    public:
        explicit HostAutomation (juce::AudioProcessor& processor)
            : parameters (processor.getParameters())
        {
            juce::Random random (31);
            rows.resize ((size_t) numRows);

            for (auto& row : rows)
                for (auto* parameter : parameters)
                    row.push_back (valueFor (*parameter, random));
        }

        /** The next row: every parameter moves. */
        void operator() ()
        {
            const auto& row = rows[(size_t) (block++ % numRows)];

            for (int i = 0; i < parameters.size(); ++i)
            {
                auto* parameter = parameters.getUnchecked (i);
                const auto value = row[(size_t) i];

                if (parameter->getValue() != value)
                    parameter->setValueNotifyingHost (value);
            }
        }

        int size() const noexcept   { return parameters.size(); }

    private:
        static float valueFor (juce::AudioProcessorParameter& parameter, juce::Random& random)
        {
            const auto id = dynamic_cast<juce::AudioProcessorParameterWithID&> (parameter).paramID;

            // Moving "generate" from 0 starts a generation, which is not what
            // automation costs: it stays released. The mode moves, but within
            // "Loop", so both processors do the same work in every block.
            if (id == ParameterIds::generate)
                return 0.0f;

            if (id == ParameterIds::loopMode)
                return random.nextFloat() * 0.16f;

            return random.nextFloat();
        }

        static constexpr int numRows = 64;
        const juce::Array<juce::AudioProcessorParameter*>& parameters;
        std::vector<std::vector<float>> rows;
        int block = 0;
    };

    template <typename Processor, typename... Args>
    void runAutomatedBlocks (benchmark::State& state, Args... args)
    {
        BenchFolders folders;
        Processor processor (args...);
        processor.enableAllBuses();
        HostAutomation automation (processor);

        prepareAndRunRollingBlocks (state, processor, 4096, automation, BlockThread::ownThread);
        state.counters["parameters"] = (double) automation.size();
    }

    void BM_Automation_Reference (benchmark::State& state)
    {
        runAutomatedBlocks<BareParameterProcessor> (state);
    }

    void BM_Automation_Zelvanto3 (benchmark::State& state)
    {
        runAutomatedBlocks<Zelvanto3AudioProcessor> (state, state.range (1) != 0 ? Zelvanto3AudioProcessor::Flavour::instrument
                                                                                  : Zelvanto3AudioProcessor::Flavour::midiEffect);
    }
}

BENCHMARK (BM_Automation_Reference)->ArgNames ({ "block" })->Arg (256);
BENCHMARK (BM_Automation_Zelvanto3)->ArgNames ({ "block", "instrument" })->Args ({ 256, 0 })->Args ({ 256, 1 });
