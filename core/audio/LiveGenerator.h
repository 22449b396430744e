#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "engine/CCGenerator.h"
#include "engine/LiveTables.h"
#include "engine/NoteCreator.h"
#include "FixedCapacityArray.h"

/** What Freestyle and Trigger make while the host plays: Freestyle draws a step
    of notes from the note creator whenever the play position reaches the next
    step and runs the ten controller lanes with it; Trigger sends incoming
    note-ons with a pitch from the pitch table and ends them with their keys.

    Everything here runs on the audio thread inside the block callback, and
    only there: the play state belongs to that thread alone, so nothing guards
    it and a block takes no lock. What other threads change (the pitch and
    length tables, the lanes' settings, the parameters' values) reaches it
    through the note creator's table exchange and atomics; the draws use the
    audio thread's own copy of the tables (LiveTables), so a note parameter
    moved anywhere counts from the next step. The containers are
    sized once (the controller events' room by prepare), so a block neither
    allocates nor waits.
*/
class LiveGenerator
{
public:
    struct TriggeredNote
    {
        int inputNote = 0;
        int outputNote = 0;
        bool inputPassedThru = false;   // thru sent the key's own note-on to the host too
    };

    /** The play position of the block, as the block callback works it out. */
    struct Position
    {
        double bpm = 120.0;
        double ppq = 0.0;
        bool isPlaying = false;
    };

    LiveGenerator (NoteCreator& noteCreator, juce::Array<CCGenerator>& ccLanes,
                   CCGenerator& modWheelLane, CCGenerator& pitchBendLane);

    /** The values of "looplength" and "ccOnly", read at every block; set once,
        before playing. */
    void setParameters (const std::atomic<float>& loopLengthValue, const std::atomic<float>& ccOnlyValue);

    /** Takes the host's sample rate and makes room for the pending controller
        events: a megabyte and a half that an instance which never plays (a
        host scanning its plug-ins) does without. Before it, controller events
        are dropped rather than stored. Not on the audio thread. */
    void prepare (double newSampleRate);

    /** Freestyle: adds this block's notes and controller events to `midi`. */
    void renderFreestyle (juce::MidiBuffer& midi, int numSamples, const Position& position);

    /** Trigger: replaces the block's note-ons by re-pitched ones and their
        note-offs by the matching ones; a note-off that ends none of the notes
        sent sends nothing. `own` holds what the block callback added before (its
        note-offs for notes it sent earlier, learn controllers), which `midi`
        then gets too. `thru` is whether incoming MIDI also passes through
        unchanged. */
    void renderTrigger (juce::MidiBuffer& midi, const juce::MidiBuffer& own, int numSamples,
                        const Position& position, bool thru);

    /** Audio thread. The mode clean-up: hands over every note this generator has sounding
        (without duplicates already in `collected`), forgets the pending
        controller events and starts the grid afresh. With `leavingTrigger`, also
        the keys Trigger passed on unchanged while the transport stood, as
        (channel - 1) x 128 + note: their releases no longer pass. */
    void takeSoundingNotes (juce::Array<int>& collected, bool leavingTrigger);

    double sampleRate = 44100.0;
    juce::Array<NoteEvent> liveNotes;
    double currentTick = 0.0;
    juce::uint64 noteOffTick = 0;
    juce::uint64 nextStepTick = 0;
    double sampleClock = 0.0;
    NoteCreator* noteCreator;
    LiveTables liveTables;   // what the steps draw from, brought up to date before each draw
    juce::Array<CCGenerator>* ccLanes;
    CCGenerator* modWheelLane;
    CCGenerator* pitchBendLane;
    FixedCapacityArray<TriggeredNote, 256> triggeredNotes;

    /** Keys Trigger passed on unchanged with thru off, while the transport
        stood, and not yet released, as (channel - 1) x 128 + note: only their
        releases pass on unchanged later. */
    FixedCapacityArray<juce::uint16, 16 * 128> passedKeys;
    bool restart = true;

    /** The numbers Freestyle and Trigger draw: the audio thread's own, so it
        neither waits for nor shares with a generation on another thread. The
        processor seeds it once, when it is made; a generation leaves it alone. */
    RandomSource random;

    /** Controller events of the lanes waiting for their sample; times in
        samples of `sampleClock`. Events of one step's lane form one sequence. */
    struct LaneEvent
    {
        double time;
        juce::uint8 bytes[3];
        int sequence;
    };

    int getNumPendingLaneEvents() const noexcept  { return (int) laneEvents.size(); }

    static constexpr int maxLaneEvents = 1 << 16;
    static constexpr int maxTriggeredNotes = 256;

private:
    /** Common start of both modes; false when the mode does nothing this block. */
    bool begin (const Position& position, double& samplesPerBeat, double& ticksPerSample, int& loopTicks);
    void startStep (juce::MidiBuffer& midi, int sample, int loopTicks, double samplesPerBeat, bool makeNotes);
    void sendDueLaneEvents (juce::MidiBuffer& midi, int sample);
    void dropStaleLaneSequences();

    std::vector<LaneEvent> laneEvents;
    juce::MidiBuffer laneScratch;
    int nextSequence = 0;
    double nextLaneEventTime = std::numeric_limits<double>::max();
    juce::MidiBuffer triggerOut, thruCopy;
    juce::Array<NoteEvent> stepNotes;
    const std::atomic<float>* loopLengthParameter = nullptr;
    const std::atomic<float>* ccOnlyParameter = nullptr;
};
