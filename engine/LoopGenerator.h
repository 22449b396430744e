#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <functional>

#include "CCGenerator.h"
#include "MusicalTime.h"
#include "LoopEventList.h"
#include "NoteCreator.h"
#include "WorkerWakeup.h"

/** Builds a whole loop in the background ("GenerationThread"): it walks the loop
    step by step, takes each step's notes from the note creator and the ten
    controller lanes' messages, checks the result and hands it to its listener.
    It also rebuilds one part of an existing loop for the regenerate menu.

    The thread is started once (startWorker) and then sleeps until a generation
    is asked for. requestGeneration may come from any thread, the audio thread
    included (a host automating "generate"): it only sets a flag and posts a
    lock-free wake-up, so it neither allocates nor waits. Requests that arrive
    while a run is under way start nothing more.

    A run checks between steps whether it should stop, so the owner can always
    stop the thread promptly and wait for it; a run that was asked to stop hands
    nothing over.
*/
class LoopGenerator  : public juce::Thread
{
public:
    static constexpr int ticksPerQuarterNote = MusicalTime::ticksPerQuarterNote;

    /** Receives each finished loop, on the generation thread. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void loopGenerated (FlatLoop::Shared loop) = 0;
    };

    /** `denominator` is the time signature's denominator as the owner keeps it
        ("deno" of the state tree), readable from any thread. `refreshTables`,
        when given, runs on the generation thread before each loop: it brings
        the note creator's tables up to date with what the parameters say now.
    */
    LoopGenerator (NoteCreator& noteCreator,
                   juce::Array<CCGenerator>& ccLanes,
                   CCGenerator& modWheelLane,
                   CCGenerator& pitchBendLane,
                   const std::atomic<int>& denominator,
                   std::function<void()> refreshTables = {});

    /** Asks a running generation to stop and waits for it. */
    ~LoopGenerator() override;

    /** Starts the worker thread if it does not run yet. Not on the audio thread.
        A request made before the worker runs waits for it. */
    void startWorker();

    /** Ends the worker: a run under way stops between two steps and hands
        nothing over. Waits for the thread. Not on the audio thread. */
    void stopWorker();

    /** The same for a process that is exiting: waits at most the time given and
        returns whether the worker ended by then. */
    bool stopWorkerWithin (int timeoutMilliseconds);

    /** Asks for one generation; any thread, never blocks or allocates. False
        when a generation was already asked for or under way (it starts nothing).
        `wakeNow` also starts the worker if it does not run yet, so it is only
        for threads that may start one (never the audio thread).
        Without `wakeNow` the worker starts at the next wake(): a host hands
        over a whole batch of parameter changes before its next block, and the
        loop should be drawn from all of them, not from those that happened to
        come before "generate". */
    bool requestGeneration (bool wakeNow = true) noexcept;

    /** Lets the worker start a generation that was asked for; any thread,
        never blocks or allocates. */
    void wake() noexcept    { wakeup.post(); }

    /** True while a generation is asked for or under way. */
    bool isBusy() const noexcept    { return requested.load() || running.load(); }

    /** Waits, at most `milliseconds`, until no generation is asked for or under
        way. True when idle. For callers off the audio thread (tests, tools). */
    bool waitUntilIdle (int milliseconds);

    void setListener (Listener* newListener) noexcept   { listener = newListener; }
    Listener* getListener() const noexcept              { return listener; }

    /** The worker: sleeps until asked, then runs one generation per request. */
    void run() override;

    /** One generation: brings the tables up to date, reseeds this generator's
        random numbers with the run's seed (the wall clock in milliseconds
        unless setRunSeeds() says otherwise), builds the loop from them
        (generateLoop()) and hands it to the listener. The body of each request.
    */
    void generateAndHandOver();

    /** Builds one loop from the current tables (no listener), with the numbers
        of `random`, which the caller's thread owns: a source seeded with a seed
        always gives the same loop from the same tables and lane positions.
        Returns early, with what it has, when the thread is asked to stop.
    */
    FlatLoop generateLoop (RandomSource& random);

    /** The loop length in beats (of the denominator's note value). Any thread,
        the audio thread included. */
    void setLoopLengthBeats (int beats) noexcept            { loopLengthBeats = beats; }

    /** Whether loops hold only controller messages and no notes. Any thread,
        the audio thread included. */
    void setControllerOnly (bool onlyControllers) noexcept  { controllerOnlySetting = onlyControllers; }

    int getLoopLengthBeats() const noexcept                 { return loopLengthBeats.load(); }
    bool isControllerOnly() const noexcept                  { return controllerOnlySetting.load(); }

    /** The loop length in ticks for the current loop length and denominator. */
    int getLoopLengthTicks() const;

    /** A copy of `source` with one part drawn afresh: 0 to 7 the controller lanes
        1 to 8, 8 the modulation wheel, 9 pitch bend, 11 note pitches, 12 note
        velocities; other numbers give an unchanged copy. Not on the audio
        thread: waits for a generation under way on the worker to finish.
    */
    juce::MidiMessageSequence regeneratePart (const juce::MidiMessageSequence& source, int part);

    /** The same with the numbers of `random`, which the caller's thread owns. */
    juce::MidiMessageSequence regeneratePart (const juce::MidiMessageSequence& source, int part, RandomSource& random);

    /** Seeds the numbers regeneratePart() draws until the next run reseeds
        them; the owner gives its own seed once it is made. Not on the audio
        thread: waits for a generation under way. */
    void seed (juce::uint32 newSeed);

    /** Where each run takes its seed: the wall clock in milliseconds unless
        set here. For tests and tools that want runs they can reproduce; not
        on the audio thread (waits for a generation under way). */
    void setRunSeeds (std::function<juce::uint32()> seedOfEachRun);

private:
    void generateLoop (LoopEventList& out, RandomSource& random);

    // Held while a loop or a part is drawn, and so also around `numbers` and
    // `runSeeds`: never on the audio thread.
    juce::CriticalSection drawLock;

    // The numbers of runs and of regenerations, which go on from where the last
    // run left them: the generation and message threads take turns under
    // drawLock. The audio thread draws from a source of its own.
    RandomSource numbers;
    std::function<juce::uint32()> runSeeds;

    CCGenerator* laneForPart (int part) const;
    void regenerateLane (juce::MidiMessageSequence& copy, int part, RandomSource& random);
    void regeneratePitches (juce::MidiMessageSequence& copy, RandomSource& random);
    void regenerateVelocities (juce::MidiMessageSequence& copy, RandomSource& random);
    void checkLoop (const LoopEventList& loop, int loopTicks) const;

    NoteCreator& noteCreator;
    juce::Array<CCGenerator>& ccLanes;
    CCGenerator& modWheelLane;
    CCGenerator& pitchBendLane;
    const std::atomic<int>& denominator;
    const std::function<void()> refreshTables;
    std::atomic<int> loopLengthBeats { 1 };
    std::atomic<bool> controllerOnlySetting { false };
    std::atomic<Listener*> listener { nullptr };
    WorkerWakeup wakeup;
    std::atomic<bool> requested { false }, running { false };
    juce::WaitableEvent idle { true };
    LoopEventList events;
    std::atomic_flag eventsInUse = ATOMIC_FLAG_INIT;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopGenerator)
};
