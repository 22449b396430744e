// Chord text ("chord." plus an id in the state): any text read as a chord, the
// chord written and read again, and used by the note creator for a loop's pitches.
//
// After every input:
//   - the total is the sum of the twelve weights, or 1 when they are all 0;
//   - writing the chord and reading it back gives the same chord and text;
//   - the note creator, given the text as chords 0 and 5, draws notes 0 to 127
//     with velocities 1 to 127 at and around the chord's start.

#include "FuzzSupport.h"
#include "core/plugin/NoteCreatorParameters.h"
#include "engine/ChordData.h"
#include "engine/NoteCreator.h"
#include "tests/EngineTestTree.h"

namespace
{
    struct Engine
    {
        Engine()
        {
            wiring.attachToParameters();
        }

        EngineTestProcessor tree;
        NoteCreator noteCreator;
        NoteCreatorParameters wiring { tree.valueTreeState, noteCreator };
        RandomSource random;
    };

    void checkNotes (const NoteCreator& noteCreator, int tick, RandomSource& random)
    {
        const auto pitch = noteCreator.pickPitch (tick, random);
        zv3fuzz::check (pitch <= 127, "a chord gave a note above 127", juce::String ((int) pitch));

        for (const auto& note : noteCreator.createNotes (tick, random))
        {
            zv3fuzz::check (note.note >= 0 && note.note <= 127, "a chord gave a note outside 0 to 127",
                            juce::String (note.note));
            zv3fuzz::check (note.velocity >= 1 && note.velocity <= 127, "a note with a velocity outside 1 to 127",
                            juce::String ((int) note.velocity));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zv3fuzz::Environment::get();
    static auto& engine = *new Engine();

    const auto text = zv3fuzz::toText (data, size);
    const auto chord = ChordData::fromString (text);

    int sum = 0;
    for (auto weight : chord.weights)
        sum += weight;

    zv3fuzz::check (chord.total == (sum == 0 ? 1 : sum), "the chord total is not the sum of its weights",
                    juce::String (chord.total) + " / " + juce::String (sum));
    zv3fuzz::check (chord.id == -1, "reading chord text set an id");

    const auto written = chord.toString();
    const auto reread = ChordData::fromString (written);
    zv3fuzz::check (reread.weights == chord.weights && reread.total == chord.total && reread.startTick == chord.startTick,
                    "a written chord does not read back to itself", text + "\n---\n" + written);
    zv3fuzz::check (reread.toString() == written, "a written chord does not write the same again", written);

    // The same text through the state, as a host restore or a preset delivers it.
    auto& state = engine.tree.state();
    state.setProperty ("crds", "0,5", nullptr);
    state.setProperty ("chord.0", text, nullptr);
    state.setProperty ("chord.5", text, nullptr);

    const auto start = (juce::int64) chord.startTick;
    for (auto tick : { (juce::int64) 0, start - 1, start, start + 1, (juce::int64) 960 * 64 })
        checkNotes (engine.noteCreator, (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                                            (juce::int64) std::numeric_limits<int>::max(), tick),
                    engine.random);

    return 0;
}
