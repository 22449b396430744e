#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The loop that Loop mode plays, and where in it playback stands.

    Installing a loop (prepareToPlay, setMidiClip) and copying it (the sequence
    view, the regenerate action) take `lock`; the audio thread holds it for the
    scan of one block. A new loop is built outside the lock and swapped in, so the
    audio thread never waits for a copy or a free.

    Playback sends a note-off only for a note it has sounding: starting or
    jumping into the middle of a loop, or a wrap that already ended the notes,
    would otherwise send the loop's note-offs of notes it never started.
*/
class LoopPlayback
{
public:
    static constexpr double ticksPerQuarterNote = 960.0;

    LoopPlayback();

    /** Makes a copy of `loop` the loop to play; its predecessor's notes end first. */
    void install (const juce::MidiMessageSequence& loop);

    /** A copy of the loop being played. */
    juce::MidiMessageSequence copySequence() const;

    /** Audio thread: emits the loop's events due in this block.
        `loopQuarterNotes` is the loop length in quarter notes. */
    void renderBlock (juce::MidiBuffer& midi, int numSamples, double bpm, double ppq, bool isPlaying,
                      double loopQuarterNotes);

    /** Audio thread: forgets the play position and hands over the notes that
        playback has sounding, without duplicates already in `collected`. Each is
        (channel - 1) x 128 + note number, so a channel 1 note is its note number. */
    void takeSoundingNotes (juce::Array<int>& collected);

    double sampleRate = 44100.0;
    juce::MidiMessageSequence sequence;
    juce::CriticalSection lock;
    juce::Array<int> soundingNotes;     // as takeSoundingNotes hands them over; may repeat
    bool newLoop = false;
    int nextIndex = -1;
    bool wrapped = false;
    bool reposition = true;

    /** Where in the loop the next block should start if the host plays on
        without jumping; negative when unknown. */
    double expectedStart = -1.0;

private:
    bool positionJumped (double start, double loopTicks) const;
    void endSoundingNotes (juce::MidiBuffer& midi, int sampleOffset);
    int firstIndexAtOrAfter (double tick) const;
};
