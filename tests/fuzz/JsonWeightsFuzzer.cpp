// JSON weights (the velocity curve "v.w" and the controller lanes' ".w"): any
// text read as a weight list, and the same text given to the note creator and a
// controller lane through the state.
//
// After every input:
//   - the list has at most WeightTable::maxSize entries and reading is repeatable;
//   - velocities drawn from it are 1 to 127;
//   - controller messages drawn from it have data bytes 0 to 127.

#include "FuzzSupport.h"
#include "core/plugin/CCGeneratorParameters.h"
#include "core/plugin/NoteCreatorParameters.h"
#include "core/state/UntrustedInput.h"
#include "engine/CCGenerator.h"
#include "engine/NoteCreator.h"
#include "engine/WeightedPick.h"
#include "tests/EngineTestTree.h"

namespace
{
    struct Engine
    {
        Engine()
        {
            noteWiring.attachToParameters();
            laneWiring.attachToParameters();
            bendLane.kind = CCGenerator::pitchBendKind;
            bendWiring.attachToParameters();

            // Lanes that change on every step, and glide half of the time.
            for (auto id : { "cc.1", "pitch" })
            {
                tree.set (juce::String (id) + ".c", 127.0f);
                tree.set (juce::String (id) + ".g", 64.0f);
            }
        }

        EngineTestProcessor tree;
        NoteCreator noteCreator;
        CCGenerator lane, bendLane;
        NoteCreatorParameters noteWiring { tree.valueTreeState, noteCreator };
        CCGeneratorParameters laneWiring { tree.valueTreeState, lane, "cc.1" };
        CCGeneratorParameters bendWiring { tree.valueTreeState, bendLane, "pitch" };
        RandomSource random;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zv3fuzz::Environment::get();
    static auto& engine = *new Engine();

    const auto text = zv3fuzz::toText (data, size);
    const auto weights = UntrustedInput::readWeightList (text);

    zv3fuzz::check (weights.size() <= WeightTable::maxSize, "a weight list longer than the longest table",
                    juce::String (weights.size()));
    zv3fuzz::check (UntrustedInput::readWeightList (text) == weights, "reading the same weights twice differed");

    auto& state = engine.tree.state();
    state.setProperty ("v.w", text, nullptr);
    state.setProperty ("cc.1.w", text, nullptr);
    state.setProperty ("pitch.w", text, nullptr);

    for (int i = 0; i < 8; ++i)
    {
        const auto velocity = engine.noteCreator.pickVelocity (engine.random);
        zv3fuzz::check (velocity >= 1 && velocity <= 127, "a velocity outside 1 to 127", juce::String ((int) velocity));
    }

    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    NoteEvent note;
    note.length = 240;

    for (int step = 0; step < 4; ++step)
    {
        for (auto* lane : { &engine.lane, &engine.bendLane })
        {
            midi.clear();
            lane->generateStep (step == 0, -1, note, midi, engine.random);
            zv3fuzz::checkMidiBuffer (midi, note.length + 2, "malformed controller message from weights");
        }
    }

    return 0;
}
