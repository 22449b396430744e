#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Checks what a real host played, as recorded by jack_midi_dump, against a loop
    or against the note grid.

    The recording holds the plug-in's output and a MIDI clock of the transport
    (Start, a Timing Clock every 24th of a beat, Stop). The clock, not the plug-in,
    says where each beat and the stop are, so a plug-in that plays in the wrong
    place cannot move the yardstick with it. Each event's beat is read from the
    tick before it, so a transport that skips or repeats a cycle (a late cycle of
    an asynchronous JACK server does) moves the yardstick and the plug-in alike.
*/
class HostRecordingCheck
{
public:
    struct Event
    {
        double frame = 0.0;
        juce::MidiMessage message;
    };

    struct Settings
    {
        double sampleRate = 48000.0;
        double bpm = 120.0;
        int blockSize = 256;      // the host's block: the timing tolerance
        double loopBeats = 4.0;   // loop length in quarter notes
        int minLoops = 2;         // complete passes the run must contain
        int gridTicks = 480;      // Freestyle: notes start on multiples of this
        int minNotes = 4;         // Freestyle: at least this many notes
    };

    /** Reads jack_midi_dump's output ("frame: hex bytes description" per line). */
    static juce::Array<Event> parseDump (const juce::String& text);

    HostRecordingCheck (juce::Array<Event> recording, Settings settings);

    /** Every loop note at its beat in every pass, with its velocity and channel,
        every note-on ended, nothing after the stop. */
    bool checkLoop (const juce::MidiMessageSequence& loop);

    /** Notes on the grid, every note-on ended, nothing after the stop. */
    bool checkFreestyle();

    /** What went wrong, one line each. */
    const juce::StringArray& getProblems() const noexcept  { return problems; }

    /** A few lines on what was recorded (passes, notes, worst timing). */
    const juce::StringArray& getSummary() const noexcept   { return summary; }

private:
    bool readClock();
    double beatOf (double frame) const;
    void checkPairingAndStop();
    juce::Array<Event> notesOnly() const;

    juce::Array<Event> events;
    Settings settings;
    juce::StringArray problems, summary;

    juce::Array<double> clockFrames, clockBeats;   // each tick: where it was recorded, its beat
    double framesPerBeat = 0.0;
    double stopFrame = 0.0;      // the first stopped block
    double toleranceBeats = 0.0;
};
