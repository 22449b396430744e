// Sequence text ("midiClip", "clip.1" to "clip.8"): any text read as a loop, the
// loop written and read again, and played.
//
// After every input:
//   - the loop holds only complete messages with data bytes 0 to 127, in time
//     order with finite times;
//   - writing it and reading it back gives the same text (the written form is
//     stable after one round);
//   - playing it, with a loop length it fits in and with a shorter one, gives
//     well-formed MIDI, and every note it starts is handed over for ending when
//     playback stops.

#include "FuzzSupport.h"
#include "core/audio/LoopPlayback.h"
#include "engine/SequenceText.h"

namespace
{
    // A host's usual block at a quick tempo: about a tenth of a quarter note per block.
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 1024;
    constexpr double bpm = 240.0;

    void play (LoopPlayback& playback, const FlatLoop::Shared& loop, double loopQuarterNotes)
    {
        playback.install (loop);

        bool sounding[128] {};
        juce::MidiBuffer midi;
        double ppq = 0.0;
        const auto quarterNotesPerBlock = (double) blockSize / sampleRate * bpm / 60.0;

        // A loop and a half.
        const auto blocks = (int) std::ceil (1.5 * loopQuarterNotes / quarterNotesPerBlock);

        for (int block = 0; block < blocks; ++block)
        {
            midi.clear();
            playback.renderBlock (midi, blockSize, bpm, ppq, true, loopQuarterNotes);
            zv3fuzz::checkMidiBuffer (midi, blockSize, "malformed MIDI from a played loop");

            for (const auto metadata : midi)
            {
                const auto m = metadata.getMessage();
                if (m.isNoteOn())
                    sounding[m.getNoteNumber()] = true;
                else if (m.isNoteOff())
                    sounding[m.getNoteNumber()] = false;
            }

            ppq += quarterNotesPerBlock;
        }

        // What a stopped transport ends.
        juce::Array<int> toEnd;
        playback.takeSoundingNotes (toEnd);

        for (int note = 0; note < 128; ++note)
            zv3fuzz::check (! sounding[note] || toEnd.contains (note), "a played note would be left sounding",
                            "note " + juce::String (note));
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zv3fuzz::Environment::get();
    static auto& playback = *new LoopPlayback();
    playback.sampleRate = sampleRate;

    const auto text = zv3fuzz::toText (data, size);
    const auto loop = FlatLoop::share (loopFromString (text));
    zv3fuzz::checkSequence (loop->toSequence(), "malformed loop read from text");

    const auto written = loopToString (*loop);
    const auto reread = sequenceFromString (written);
    zv3fuzz::checkSequence (reread, "malformed loop read from written text");

    const auto rewritten = sequenceToString (reread);
    zv3fuzz::check (rewritten == written, "the written text of a loop does not read back to itself",
                    written + "\n---\n" + rewritten);

    // A loop length the loop fits in, and one it is longer than (the loop length
    // was turned down after the loop was made).
    play (playback, loop, 16.0);
    play (playback, loop, 1.0);
    return 0;
}
