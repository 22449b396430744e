/*
 * Runs the registered benchmarks under JUCE's GUI initialiser or, when started with the
 * fresh-process option, only creates one first instance and exits.
 */
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <cstring>

#include "FreshProcess.h"

int main (int argc, char** argv)
{
    // Only a lone argument beginning with the option qualifies; the text after it names the kind
    // to create.
    if (argc == 2 && std::strncmp (argv[1], FreshProcess::option, std::strlen (FreshProcess::option)) == 0)
        return FreshProcess::createFirstInstance (argv[1] + std::strlen (FreshProcess::option));

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
