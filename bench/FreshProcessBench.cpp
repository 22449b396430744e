// The first instance in a fresh process, side by side with a pass-through with
// the same 116 parameters. BM_Create_* in ReferenceBench.cpp times later
// instances with every cache warm; a host's first instance also pays for what
// the process does once (the framework's start-up, fonts, files read once).
//
// Each round starts this benchmark again as a new process that creates one
// instance (see FreshProcess.h). The time is the new process's own: the
// framework's start-up and the first instance, as a plug-in wrapper's first
// instantiation does them. The counter "instance_ms" is the instance alone,
// "process_ms" the new process from start to exit as seen from here.
// _10000Presets: with that many user presets, which the reference's process
// finds too, as BM_Create_*_10000Presets in ReferenceBench.cpp.

#include <benchmark/benchmark.h>

#include "core/platform/DataFolders.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "BareParameterProcessor.h"
#include "BenchSupport.h"
#include "FreshProcess.h"

#include <cstdio>
#include <cstring>

namespace
{
    constexpr const char* zelvanto3Kind = "zelvanto3";
    constexpr const char* referenceKind = "reference";

    double secondsSince (juce::int64 start)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    }

    void runFirstInstances (benchmark::State& state, const char* kind, int userPresets = 0)
    {
        BenchFolders folders;
        if (userPresets > 0)
        {
            folders.addUserPresets (userPresets);
            // Folders that changed a moment ago are looked at again by each
            // instance until they have settled.
            juce::Thread::sleep (200);
        }

        // The new process finds the same factory data as an instance here.
        const auto previousFactoryRoot = juce::SystemStats::getEnvironmentVariable (DataFolders::factoryRootVariable, {});
        const auto factoryRoot = folders.root.getChildFile ("factory").getFullPathName();
        ::setenv (DataFolders::factoryRootVariable, factoryRoot.toRawUTF8(), 1);

        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        double instanceSeconds = 0.0, processSeconds = 0.0;

        for (auto _ : state)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            juce::ChildProcess child;

            if (! child.start (juce::StringArray { executable, juce::String (FreshProcess::option) + kind }, juce::ChildProcess::wantStdOut))
            {
                state.SkipWithError ("the new process did not start");
                break;
            }

            const auto output = child.readAllProcessOutput();
            child.waitForProcessToFinish (60000);
            processSeconds += secondsSince (start);

            double startUp = 0.0, instance = 0.0;
            if (child.getExitCode() != 0 || std::sscanf (output.toRawUTF8(), "%lf %lf", &startUp, &instance) != 2)
            {
                state.SkipWithError (("the new process failed: " + output).toRawUTF8());
                break;
            }

            state.SetIterationTime (startUp + instance);
            instanceSeconds += instance;
        }

        if (previousFactoryRoot.isEmpty())
            ::unsetenv (DataFolders::factoryRootVariable);
        else
            ::setenv (DataFolders::factoryRootVariable, previousFactoryRoot.toRawUTF8(), 1);

        const auto rounds = (double) juce::jmax ((benchmark::IterationCount) 1, state.iterations());
        state.counters["instance_ms"] = instanceSeconds * 1000.0 / rounds;
        state.counters["process_ms"] = processSeconds * 1000.0 / rounds;
    }

    void BM_CreateInFreshProcess_Reference (benchmark::State& state)
    {
        runFirstInstances (state, referenceKind);
    }

    void BM_CreateInFreshProcess_Zelvanto3 (benchmark::State& state)
    {
        runFirstInstances (state, zelvanto3Kind);
    }

    void BM_CreateInFreshProcess_Reference_10000Presets (benchmark::State& state)
    {
        runFirstInstances (state, referenceKind, 10000);
    }

    void BM_CreateInFreshProcess_Zelvanto3_10000Presets (benchmark::State& state)
    {
        runFirstInstances (state, zelvanto3Kind, 10000);
    }
}

int FreshProcess::createFirstInstance (const char* kind)
{
    const auto start = juce::Time::getHighResolutionTicks();
    juce::ScopedJuceInitialiser_GUI framework;
    const auto startUp = secondsSince (start);

    const auto instanceStart = juce::Time::getHighResolutionTicks();

    if (std::strcmp (kind, zelvanto3Kind) == 0)
    {
        Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
        const auto instance = secondsSince (instanceStart);
        std::printf ("%.9f %.9f\n", startUp, instance);
    }
    else if (std::strcmp (kind, referenceKind) == 0)
    {
        BareParameterProcessor processor;
        const auto instance = secondsSince (instanceStart);
        std::printf ("%.9f %.9f\n", startUp, instance);
    }
    else
    {
        return 1;
    }

    return 0;
}

BENCHMARK (BM_CreateInFreshProcess_Reference)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CreateInFreshProcess_Zelvanto3)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CreateInFreshProcess_Reference_10000Presets)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CreateInFreshProcess_Zelvanto3_10000Presets)->UseManualTime()->Iterations (5)->Unit (benchmark::kMillisecond);
