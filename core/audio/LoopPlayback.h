#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include "FixedCapacityArray.h"
#include "MidiBlockOutput.h"
#include "engine/FlatLoop.h"
#include "engine/MusicalTime.h"
#include <array>
#include <atomic>

/** The loop that Loop mode plays, and where in it playback stands.

    Two sides share it. The installer side (prepareToPlay, setMidiClip on the
    generation, message or host thread; whoever asks which loop is installed)
    works under `installerLock`, which the audio thread never takes. The audio
    thread (renderBlock, takeSoundingNotes) owns the loop it plays and the play
    state, and takes no lock at all.

    A loop crosses between them by pointer only, so the audio thread neither
    waits, allocates nor frees. Loops are shared and never changed, so nothing
    copies their events; the audio thread holds its loop through a reference
    of its own, which only the installer side makes and drops:
    - install() makes that reference off the audio thread and publishes it with
      an atomic exchange; a published loop the audio thread never took is let go
      by the next install.
    - At the start of a block the audio thread takes the published loop, marks it
      new (the previous loop's sounding notes end first) and to be repositioned,
      and hands the loop it played back through a single-producer queue.
    - The installer side frees what was handed back: at the next install, and in
      releaseRetiredLoops(), which the processor calls from its timer.
    The installer side keeps its own reference to the last installed loop, so
    getInstalledLoop() never touches what the audio thread reads.

    Playback sends a note-off only for a note it has sounding: starting or
    jumping into the middle of a loop, or a wrap that already ended the notes,
    would otherwise send the loop's note-offs of notes it never started.

    A block's work is bounded whatever the loop holds: it writes at most
    MidiBlockOutput::capacity events (fewer where the plug-in's port holds
    fewer, setMaxEventsPerBlock) and looks at no more than
    maxEventsExaminedPerBlock. What falls due beyond that (a restored loop with
    thousands of events at one moment) follows at the start of the next blocks,
    in order; should the play position reach the next pass first, the rest of
    the pass is let go and the pass's end ends its notes, so none hangs.
*/
class LoopPlayback
{
public:
    static constexpr double ticksPerQuarterNote = MusicalTime::ticksPerQuarterNote;

    LoopPlayback();
    ~LoopPlayback();

    /** Any thread but the audio thread: makes `loop` the loop to play; its
        predecessor's notes end first. Null stands for an empty loop. */
    void install (FlatLoop::Shared loop);

    /** Any thread but the audio thread: the loop installed last, never null. */
    FlatLoop::Shared getInstalledLoop() const;

    /** Any thread but the audio thread: frees the loops the audio thread has
        finished with. */
    void releaseRetiredLoops();

    /** Audio thread: emits the loop's events due in this block.
        `loopQuarterNotes` is the loop length in quarter notes. */
    void renderBlock (juce::MidiBuffer& midi, int numSamples, double bpm, double ppq, bool isPlaying,
                      double loopQuarterNotes);

    /** Audio thread: forgets the play position and hands over the notes that
        playback has sounding, without duplicates already in `collected`. Each is
        (channel - 1) x 128 + note number, so a channel 1 note is its note number. */
    void takeSoundingNotes (juce::Array<int>& collected);

    /** Off the audio thread, while no block runs (prepareToPlay): the most
        events a block sends from now on, at most MidiBlockOutput::capacity; as
        many notes sound at most. */
    void setMaxEventsPerBlock (int maxEvents) noexcept   { output.setLimit (maxEvents); }

    /** The most loop events one block looks at, written or not (note-offs of
        notes that do not sound are passed over). */
    static constexpr int maxEventsExaminedPerBlock = 4 * MidiBlockOutput::capacity;

    /** Set while no block runs (prepareToPlay). */
    double sampleRate = 44100.0;

    // The audio thread's play state; no other thread touches it.
    // As takeSoundingNotes hands them over; may repeat. Never shrinks after a
    // removal, which would reallocate on the audio thread.
    FixedCapacityArray<int, 2048> soundingNotes;
    bool newLoop = false;
    int nextIndex = -1;
    bool wrapped = false;
    bool reposition = true;

    /** A block ran out of room with events still due: nextIndex is the next of
        them, and `behindPassOffset` is where its pass begins, in ticks from the
        start of the pass the next block's window lies in (0: the same pass,
        negative: an earlier one). */
    bool behind = false;
    double behindPassOffset = 0.0;

    /** Where in the loop the next block should start if the host plays on
        without jumping; negative when unknown. */
    double expectedStart = -1.0;

private:
    // The audio thread's own reference to a shared loop: made and dropped on
    // the installer side only, so the audio thread never lets a loop go.
    using Loop = FlatLoop::Shared;

    void takePublishedLoop();
    void freeRetiredLoopsLocked();
    bool positionJumped (double start, double loopTicks) const;
    void endSoundingNotes (int sampleOffset);
    void scanLoop (int numSamples, double start, double end, double blockTicks, double loopTicks, int startIndex);
    static double tickOf (const FlatLoop::Event& event) noexcept;
    int firstIndexAtOrAfter (double tick) const;

    // Installer side; never null.
    mutable juce::CriticalSection installerLock;
    FlatLoop::Shared installed;

    // Between the two sides.
    std::atomic<Loop*> published { nullptr };
    static constexpr int retiredCapacity = 16;
    juce::AbstractFifo retiredQueue { retiredCapacity };
    std::array<Loop*, retiredCapacity> retired {};

    // Audio thread; never null.
    Loop* playing;

    // Audio thread: what the block sends, merged into its buffer at the end.
    MidiBlockOutput output;

    JUCE_DECLARE_NON_COPYABLE (LoopPlayback)
};
