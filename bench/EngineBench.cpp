// Cost of one note-creator step and one controller-lane step, the two calls the
// generation thread makes per step and live generation makes on the audio thread.

#include <benchmark/benchmark.h>

#include "tests/EngineTestTree.h"

#include "core/plugin/NoteCreatorParameters.h"
#include "core/state/ParameterSet.h"
#include "engine/CCGenerator.h"
#include "engine/NoteCreator.h"

namespace
{
    /** Just the product's parameters and a "PluginTree" state. */
    using EngineBenchProcessor = EngineTestProcessor;

    juce::String rampJson()
    {
        juce::StringArray values;
        for (int i = 0; i < 127; ++i)
            values.add (juce::String (i));
        return "[" + values.joinIntoString (",") + "]";
    }
}

// state.range(0): polyphony of every step (1 = single notes, 16 = the densest chords).
static void BM_NoteCreatorStep (benchmark::State& state)
{
    EngineBenchProcessor processor;
    NoteCreator creator;
    NoteCreatorParameters wiring (processor.valueTreeState, creator);
    wiring.attachToParameters();

    const auto polyphony = (int) state.range (0);
    processor.set ("p.1", 0);
    processor.set ("p." + juce::String (polyphony), 127);

    for (auto* id : NoteCreatorParameters::pitchClassIds)
        processor.set (id, 100);
    for (int octave = 2; octave < 8; ++octave)
        processor.set ("o." + juce::String (octave), 100);
    for (auto* id : NoteCreatorParameters::lengthIds)
        processor.set (id, 50);

    processor.set ("l.leg.low", 40);
    processor.valueTreeState.state.setProperty ("v.w", rampJson(), nullptr);

    juce::Array<NoteEvent> events;
    events.ensureStorageAllocated (NoteCreator::maxNotesPerStep);
    RandomSource random (1);
    int tick = 0;

    for (auto _ : state)
    {
        creator.createNotes (tick, events, random);
        benchmark::DoNotOptimize (events.getRawDataPointer());
        tick = (tick + events.getReference (0).step) % 15360;
    }
}
BENCHMARK (BM_NoteCreatorStep)->Arg (1)->Arg (4)->Arg (16);

// state.range(0): 0 = every step jumps, 1 = every step glides over a quaver (480 ticks).
static void BM_CCGeneratorStep (benchmark::State& state)
{
    CCGenerator lane;
    lane.setChance (127);
    lane.setGlideChance (state.range (0) != 0 ? 127 : 0);

    NoteEvent note;
    note.step = 480;
    note.length = 480;

    juce::MidiBuffer out;
    out.ensureSize ((size_t) (note.length + 2) * 16);
    RandomSource random (1);

    for (auto _ : state)
    {
        out.clear();
        lane.generateStep (false, -1, note, out, random);
        benchmark::DoNotOptimize (out.data.getRawDataPointer());
    }
}
BENCHMARK (BM_CCGeneratorStep)->Arg (0)->Arg (1);
