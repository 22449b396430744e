// MIDI files between us and a tool that is not ours (Python's mido, from
// Debian's python3-mido): a file it writes, dropped on the sequence view and
// on a clip slot, becomes the loop that plays and the slot's clip; a clip file
// we write reads back in it with the same notes and times.

#include "SequenceSectionFixture.h"
#include "MouseEvents.h"
#include "SpawnedProcess.h"
#include "TestPlayHead.h"

namespace
{
    const char* const python = "/usr/bin/python3";

    /** Runs a Python script with arguments; its output, or a note why it failed. */
    juce::String runPython (const juce::String& script, const juce::StringArray& arguments, bool& ok)
    {
        juce::StringArray command { python, "-c", script };
        command.addArray (arguments);

        SpawnedProcess child;
        ok = child.start (command, SpawnedProcess::Capture::standardOutputAndError);
        if (! ok)
            return "could not start " + juce::String (python);

        ok = child.finish (60000) && child.exitCode() == 0;
        return child.output();
    }

    // A format 1 file at 480 ticks per quarter note, as sequencers write them:
    // tempo and metre in the first track, the notes in the second.
    const char* const writeWithMido = R"(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
meta = mido.MidiTrack(); f.tracks.append(meta)
meta.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
meta.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
notes = mido.MidiTrack(); f.tracks.append(notes)
notes.append(mido.Message('note_on', note=60, velocity=100, time=0))
notes.append(mido.Message('note_off', note=60, velocity=0, time=480))
notes.append(mido.Message('note_on', note=64, velocity=90, time=0))
notes.append(mido.Message('note_off', note=64, velocity=0, time=480))
notes.append(mido.Message('note_on', note=67, velocity=80, time=0))
notes.append(mido.Message('note_off', note=67, velocity=0, time=960))
f.save(sys.argv[1])
)";

    // Every message of every track with its absolute tick.
    const char* const readWithMido = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print('type', f.type, 'division', f.ticks_per_beat, 'tracks', len(f.tracks))
for track in f.tracks:
    tick = 0
    for m in track:
        tick += m.time
        if m.type in ('note_on', 'note_off'):
            print(tick, m.type, m.note, m.velocity)
        elif m.type == 'control_change':
            print(tick, 'cc', m.control, m.value)
        else:
            print(tick, m.type)
)";

    using MouseEvents::leftButton;
}

class ClipFileInterop  : public SequenceSectionFixture {};

TEST_F (ClipFileInterop, aFileWrittenByMidoBecomesTheLoopThatPlaysAndTheSlotsClip)
{
    const auto file = folders.root.getChildFile ("from mido.mid");
    bool ok = false;
    const auto output = runPython (writeWithMido, { file.getFullPathName() }, ok);
    ASSERT_TRUE (ok) << output << " (Debian's python3-mido is needed)";

    // On the view: the notes track, at 960 ticks per quarter note.
    const juce::String expected = "NOn:60:100:0|NOff:60:960|NOn:64:90:960|NOff:64:1920|NOn:67:80:1920|NOff:67:3840";
    view().filesDropped (juce::StringArray (file.getFullPathName()), 5, 5);
    EXPECT_EQ (currentLoopText(), expected);
    EXPECT_EQ (historySize(), 1);

    // On a slot: the same notes (and the track's end) in its state text.
    slot (1).filesDropped (juce::StringArray (file.getFullPathName()), 5, 5);
    EXPECT_EQ (state().getProperty ("clip.1").toString(), expected + "|");

    // And it plays: one loop of four beats at 120 bpm.
    PluginTestHost::TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    setParameter ("looplength", 4.0f);
    setParameter ("loopMode", 0.0f);
    setParameter ("thru", 0.0f);
    setParameter ("swingamount", 0.0f);
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    processor->prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> audio (2, blockSize);
    juce::Array<int> notes, starts;
    for (juce::int64 position = 0; position < (juce::int64) (2.0 * sampleRate); position += blockSize)
    {
        juce::MidiBuffer midi;
        playHead.setPlaying (120.0, sampleRate, position);
        processor->processBlock (audio, midi);
        for (const auto m : midi)
            if (m.getMessage().isNoteOn())
            {
                notes.add (m.getMessage().getNoteNumber());
                starts.add ((int) (position + m.samplePosition));
            }
    }
    processor->releaseResources();

    EXPECT_EQ (notes, juce::Array<int> ({ 60, 64, 67 }));
    EXPECT_EQ (starts, juce::Array<int> ({ 0, 24000, 48000 }));   // a quarter note is 24000 samples
}

TEST_F (ClipFileInterop, ourClipFileReadsBackInMidoWithTheSameNotesAndTimes)
{
    state().setProperty ("clip.1", "NOn:60:100:0|CC:1:64:480|NOff:60:960|NOn:72:127:960|NOff:72:2880", nullptr);
    section = nullptr;
    section = std::make_unique<SequenceSection> (processor->getValueTreeState(), *processor);
    stopTimers();

    auto& clip = slot (1);
    clip.mouseDown (MouseEvents::at (clip, { 5.0f, 5.0f }, leftButton));
    const auto file = clip.dragFiles.getLastFile();
    ASSERT_TRUE (file.existsAsFile());

    bool ok = false;
    const auto output = runPython (readWithMido, { file.getFullPathName() }, ok);
    ASSERT_TRUE (ok) << output;

    EXPECT_EQ (juce::StringArray::fromLines (output.trim()),
               juce::StringArray ({ "type 1 division 960 tracks 1",
                                    "0 note_on 60 100",
                                    "480 cc 1 64",
                                    "960 note_off 60 0",
                                    "960 note_on 72 127",
                                    "2880 note_off 72 0",
                                    "2880 end_of_track" }));
}
