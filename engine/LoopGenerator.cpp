#include "LoopGenerator.h"

#include <algorithm>
#include <sys/time.h>
#include <vector>

namespace
{
    /** `message` at `tick`: its time stamp is set here once, so the loop takes it as
        it is and adds no offset of its own. */
    juce::MidiMessage atTick (juce::MidiMessage message, double tick)
    {
        message.setTimeStamp (tick);
        return message;
    }

    bool isSoundingNoteOn (const juce::MidiMessage& m)
    {
        return m.isNoteOn();   // status 0x9n with a velocity above 0
    }

    /** The wall clock in milliseconds, in 32 bits: each run's seed. */
    juce::uint32 clockSeed()
    {
        timeval now {};
        ::gettimeofday (&now, nullptr);
        return (juce::uint32) now.tv_sec * 1000u + (juce::uint32) (now.tv_usec / 1000);
    }
}

LoopGenerator::LoopGenerator (NoteCreator& creator,
                              juce::Array<CCGenerator>& lanes,
                              CCGenerator& modLane,
                              CCGenerator& pitchLane,
                              const std::atomic<int>& deno,
                              std::function<void()> refresh)
    : juce::Thread ("GenerationThread"),
      noteCreator (creator),
      ccLanes (lanes),
      modWheelLane (modLane),
      pitchBendLane (pitchLane),
      denominator (deno),
      refreshTables (std::move (refresh))
{
}

LoopGenerator::~LoopGenerator()
{
    // Runs check between steps, so waiting cannot take long; never kill a thread.
    stopWorker();
}

void LoopGenerator::startWorker()
{
    if (! isThreadRunning())
        startThread();
}

void LoopGenerator::stopWorker()
{
    signalThreadShouldExit();
    wakeup.post();
    stopThread (-1);
    requested = false;
    running = false;
    idle.signal();
}

bool LoopGenerator::stopWorkerWithin (int timeoutMilliseconds)
{
    signalThreadShouldExit();
    wakeup.post();
    return waitForThreadToExit (timeoutMilliseconds);
}

bool LoopGenerator::requestGeneration (bool wakeNow) noexcept
{
    if (requested.exchange (true) || running.load())
    {
        // A run under way takes the request as its own: nothing new starts.
        if (running.load())
            requested = false;
        return false;
    }

    if (wakeNow)
    {
        startWorker();
        wakeup.post();
    }

    return true;
}

bool LoopGenerator::waitUntilIdle (int milliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);

    while (isBusy())
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return false;

        idle.reset();
        if (! isBusy())
            break;

        idle.wait ((int) juce::jmin<juce::uint32> (deadline - now, 20));
    }

    return true;
}

void LoopGenerator::seed (juce::uint32 newSeed)
{
    const juce::ScopedLock drawing (drawLock);
    numbers.seed (newSeed);
}

void LoopGenerator::setRunSeeds (std::function<juce::uint32()> seedOfEachRun)
{
    const juce::ScopedLock drawing (drawLock);
    runSeeds = std::move (seedOfEachRun);
}

int LoopGenerator::getLoopLengthTicks() const
{
    auto deno = denominator.load();
    if (deno <= 0)
        deno = 4;

    const auto beats = loopLengthBeats.load();
    return (int) ((double) ticksPerQuarterNote / deno * 4.0 * beats);
}

void LoopGenerator::run()
{
    while (! threadShouldExit())
    {
        wakeup.wait (-1);

        if (threadShouldExit())
            break;

        if (! requested.load())
            continue;

        running = true;
        requested = false;
        generateAndHandOver();
        running = false;
        idle.signal();
    }
}

void LoopGenerator::generateAndHandOver()
{
    // Automation may have moved the note parameters since the tables were last
    // rebuilt: the loop is drawn from what the parameters say now.
    FlatLoop::Shared loop;
    {
        // The lanes, the note creator and the random numbers are shared with a
        // part regenerated from the window: one at a time.
        const juce::ScopedLock drawing (drawLock);

        if (refreshTables)
            refreshTables();

        numbers.seed (runSeeds ? runSeeds() : clockSeed());
        loop = FlatLoop::share (generateLoop (numbers));
    }

    if (threadShouldExit())
        return;

    if (auto* target = listener.load())
        target->loopGenerated (std::move (loop));
}

FlatLoop LoopGenerator::generateLoop (RandomSource& random)
{
    // The list's storage is kept from loop to loop; a call that overlaps another
    // (tests and tools may call this beside the worker) builds in a list of its own.
    if (eventsInUse.test_and_set())
    {
        LoopEventList own;
        generateLoop (own, random);
        return own.takeLoop();
    }

    generateLoop (events, random);
    auto loop = events.takeLoop();
    eventsInUse.clear();
    return loop;
}

void LoopGenerator::generateLoop (LoopEventList& out, RandomSource& random)
{
    const auto loopTicks = getLoopLengthTicks();
    const auto controllerOnly = controllerOnlySetting.load();

    // The mod wheel before the pitch bend, unlike live steps: the order of the
    // draws decides which values a given random sequence gives, and each mode
    // keeps its own.
    CCGenerator* lanes[10];
    for (int i = 0; i < 8; ++i)
        lanes[i] = &ccLanes.getReference (i);
    lanes[8] = &modWheelLane;
    lanes[9] = &pitchBendLane;

    // Everything is collected first, in the order it is drawn, and ordered once at
    // the end: a stable order by tick keeps events of equal tick in the order they
    // were added, which is the order inserting them one by one would give.
    out.clear();
    juce::Array<NoteEvent> notes;
    notes.ensureStorageAllocated (NoteCreator::maxNotesPerStep);

    int tick = 0;
    while (tick < loopTicks)
    {
        if (threadShouldExit())
            break;

        noteCreator.createNotes (tick, notes, random);
        const auto& first = notes.getReference (0);
        const auto step = juce::jmax (1, first.step);

        if (first.rest)
        {
            tick += step;
            continue;
        }

        // A step's notes and glides end by the next step's start: its events are
        // put in order while they are at hand.
        out.beginStep (tick, tick + step);

        for (auto* lane : lanes)
            lane->generateStep (tick == 0, loopTicks - tick - 1, first, tick, out, random);   // the lane's offset within the step

        if (! controllerOnly)
        {
            for (auto& n : notes)
            {
                const auto offTick = juce::jmin (tick + n.length, loopTicks - 1);
                out.add (tick, 0x90, (juce::uint8) (n.note & 0x7f), (juce::uint8) juce::jmin (127, (int) n.velocity));
                out.add (offTick, 0x80, (juce::uint8) (n.note & 0x7f), 0);
            }
        }

        out.endStep();

        tick += step;
    }

    if (controllerOnly)
    {
        // Repeat the last controller value at the loop end, so the value in force at
        // the end of one pass is sent again as the next pass begins. Of controllers
        // at the same latest tick, the first added comes first in the loop: it is
        // the one repeated.
        const LoopEventList::Event* latest = nullptr;
        for (size_t i = 0; i < out.size(); ++i)
        {
            const auto& e = out[i];
            if ((e.bytes[0] & 0xf0) == 0xb0 && (latest == nullptr || e.tick > latest->tick))
                latest = &e;
        }

        if (latest != nullptr)
        {
            const auto controller = (juce::uint8) (latest->bytes[1] & 0x7f), value = (juce::uint8) (latest->bytes[2] & 0x7f);
            out.add (loopTicks, 0xb0, controller, value);
        }
    }

    out.sortByTime();
    out.countNotes();
    checkLoop (out, loopTicks);
}

void LoopGenerator::checkLoop (const LoopEventList& loop, int loopTicks) const
{
    if (loop.size() > 0)
    {
        const auto lastTick = loop.getLastTick();
        if (lastTick > loopTicks)
            juce::Logger::writeToLog ("ERROR: Generated loop is longer than maximum allowed - "
                                      + juce::String (lastTick) + " " + juce::String (loopTicks));
    }

    if (loop.getNumNoteOns() != loop.getNumNoteOffs())
        juce::Logger::writeToLog ("ERROR: Note on and off mismatch - " + juce::String (loop.getNumNoteOns())
                                  + " " + juce::String (loop.getNumNoteOffs()));
}

//==============================================================================
CCGenerator* LoopGenerator::laneForPart (int part) const
{
    if (part >= 0 && part < 8)
        return &ccLanes.getReference (part);
    if (part == 8)
        return &modWheelLane;
    if (part == 9)
        return &pitchBendLane;
    return nullptr;
}

juce::MidiMessageSequence LoopGenerator::regeneratePart (const juce::MidiMessageSequence& source, int part)
{
    // Waits at most for a generation under way on the worker, which never waits
    // for the caller.
    const juce::ScopedLock drawing (drawLock);
    return regeneratePart (source, part, numbers);
}

juce::MidiMessageSequence LoopGenerator::regeneratePart (const juce::MidiMessageSequence& source, int part, RandomSource& random)
{
    juce::MidiMessageSequence copy (source);

    // The lanes are shared with a generation under way on the worker.
    const juce::ScopedLock drawing (drawLock);

    if (laneForPart (part) != nullptr)
        regenerateLane (copy, part, random);
    else if (part == 12)
        regenerateVelocities (copy, random);
    else if (part == 11)
        regeneratePitches (copy, random);

    return copy;
}

void LoopGenerator::regenerateLane (juce::MidiMessageSequence& copy, int part, RandomSource& random)
{
    auto* lane = laneForPart (part);
    const auto controller = part < 8 ? (lane->ccNumber.load() & 0x7f) : 1;

    for (int i = copy.getNumEvents(); --i >= 0;)
    {
        const auto& m = copy.getEventPointer (i)->message;
        const auto belongsToPart = part == 9 ? m.isPitchWheel()
                                             : (m.isController() && m.getControllerNumber() == controller);
        if (belongsToPart)
            copy.deleteEvent (i, false);
    }

    std::vector<juce::MidiMessage> added;
    int last = -1;

    for (int i = 0; i < copy.getNumEvents(); ++i)
    {
        const auto* holder = copy.getEventPointer (i);
        const auto& m = holder->message;
        const auto noteTick = (int) m.getTimeStamp();

        if (! isSoundingNoteOn (m) || noteTick <= last)
            continue;

        const auto offTick = holder->noteOffObject != nullptr ? (int) holder->noteOffObject->message.getTimeStamp() : 0;
        NoteEvent note;
        note.length = offTick - noteTick;

        const auto messages = lane->generateStep (false, -1, note, random);
        for (int k = 0; k < messages.getNumEvents(); ++k)
        {
            const auto& lm = messages.getEventPointer (k)->message;
            added.push_back (atTick (lm, lm.getTimeStamp() + noteTick));
        }

        last = noteTick;
    }

    for (auto& e : added)
        copy.addEvent (e);

    copy.updateMatchedPairs();
}

void LoopGenerator::regenerateVelocities (juce::MidiMessageSequence& copy, RandomSource& random)
{
    for (int i = 0; i < copy.getNumEvents(); ++i)
    {
        auto& m = copy.getEventPointer (i)->message;
        if (isSoundingNoteOn (m))
            m.setVelocity ((float) noteCreator.pickVelocity (random) / 127.0f);
    }
}

void LoopGenerator::regeneratePitches (juce::MidiMessageSequence& copy, RandomSource& random)
{
    // Group the sounding note-ons by equal time, in sequence order.
    juce::Array<juce::Array<int>> groups;
    for (int i = 0; i < copy.getNumEvents(); ++i)
    {
        const auto& m = copy.getEventPointer (i)->message;
        if (! isSoundingNoteOn (m))
            continue;

        if (groups.isEmpty() || copy.getEventTime (groups.getLast().getFirst()) != m.getTimeStamp())
            groups.add ({});
        groups.getReference (groups.size() - 1).add (i);
    }

    // From the last group to the first; each group lists its notes last first.
    for (int g = groups.size(); --g >= 0;)
    {
        juce::Array<int> listing;
        for (int k = groups.getReference (g).size(); --k >= 0;)
            listing.add (groups.getReference (g)[k]);

        const auto groupTick = (int) copy.getEventTime (listing.getFirst());

        juce::Array<int> drawn;
        for (int k = 0; k < listing.size(); ++k)
        {
            auto p = (int) noteCreator.pickPitch (groupTick, random);
            for (int retry = 0; retry < 20 && drawn.contains (p); ++retry)
                p = (int) noteCreator.pickPitch (groupTick, random);
            if (! drawn.contains (p))
                drawn.add (p);
        }

        // Notes whose pitch was drawn again keep it.
        juce::Array<bool> noteKept, pitchKept;
        noteKept.insertMultiple (0, false, listing.size());
        pitchKept.insertMultiple (0, false, drawn.size());

        for (int d = drawn.size(); --d >= 0;)
        {
            for (int k = listing.size(); --k >= 0;)
            {
                if (noteKept[k])
                    continue;

                if (copy.getEventPointer (listing[k])->message.getNoteNumber() == drawn[d])
                {
                    noteKept.set (k, true);
                    pitchKept.set (d, true);
                    break;
                }
            }
        }

        juce::Array<int> remainingPitches;
        for (int d = 0; d < drawn.size(); ++d)
            if (! pitchKept[d])
                remainingPitches.add (drawn[d]);

        int next = 0;
        for (int k = 0; k < listing.size(); ++k)
        {
            if (noteKept[k])
                continue;

            auto* holder = copy.getEventPointer (listing[k]);

            if (next < remainingPitches.size())
            {
                const auto pitch = remainingPitches[next++] & 0x7f;
                holder->message.setNoteNumber (pitch);
                if (holder->noteOffObject != nullptr)
                    holder->noteOffObject->message.setNoteNumber (pitch);
            }
            else
            {
                holder->message.setVelocity (0.0f);
            }
        }
    }

    copy.updateMatchedPairs();
}
