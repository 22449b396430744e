#include "LoopPlayback.h"

namespace
{
    // Room for every note number many times over; the audio thread never grows it.
    constexpr int soundingNotesCapacity = 2048;

    // Notes are told apart by channel too, so each note-off goes out on the
    // channel of its note.
    int keyOf (const FlatLoop::Event& e)
    {
        return (e.bytes[0] & 0x0f) * 128 + e.bytes[1];
    }

    const FlatLoop::Shared& emptyLoop()
    {
        static const FlatLoop::Shared empty = std::make_shared<const FlatLoop>();
        return empty;
    }
}

LoopPlayback::LoopPlayback()
    : installed (emptyLoop()),
      playing (new Loop (emptyLoop()))
{
    static_assert (decltype (soundingNotes)::getCapacity() == soundingNotesCapacity, "one limit");
}

LoopPlayback::~LoopPlayback()
{
    // No block runs any more: everything still here is ours to free.
    releaseRetiredLoops();
    delete published.exchange (nullptr);
    delete playing;
}

void LoopPlayback::install (FlatLoop::Shared loop)
{
    if (loop == nullptr)
        loop = emptyLoop();

    // The audio thread's reference is made before the lock is taken; under it
    // there is no more than a swap and the freeing of what was handed back.
    auto incoming = std::make_unique<Loop> (loop);
    std::unique_ptr<Loop> neverPlayed;

    {
        const juce::ScopedLock sl (installerLock);
        std::swap (installed, loop);
        freeRetiredLoopsLocked();
        neverPlayed.reset (published.exchange (incoming.release(), std::memory_order_acq_rel));
    }
    // The loop installed before and a loop the audio thread never took are let
    // go here, outside the lock.
}

FlatLoop::Shared LoopPlayback::getInstalledLoop() const
{
    const juce::ScopedLock sl (installerLock);
    return installed;
}

void LoopPlayback::releaseRetiredLoops()
{
    const juce::ScopedLock sl (installerLock);
    freeRetiredLoopsLocked();
}

void LoopPlayback::freeRetiredLoopsLocked()
{
    // The queue has one reader at a time: every caller holds installerLock.
    const auto scope = retiredQueue.read (retiredQueue.getNumReady());
    scope.forEach ([this] (int index)
    {
        delete retired[(size_t) index];
        retired[(size_t) index] = nullptr;
    });
}

void LoopPlayback::takePublishedLoop()
{
    if (published.load (std::memory_order_relaxed) == nullptr)
        return;

    // The loop played so far must go back to the installer side, never be freed
    // here. Should the queue be full, the new loop waits for a later block.
    if (retiredQueue.getFreeSpace() < 1)
        return;

    auto* incoming = published.exchange (nullptr, std::memory_order_acq_rel);
    if (incoming == nullptr)
        return;

    {
        const auto scope = retiredQueue.write (1);
        retired[(size_t) scope.startIndex1] = playing;
    }

    playing = incoming;
    newLoop = true;
    reposition = true;
}

void LoopPlayback::endSoundingNotes (int sampleOffset)
{
    // There is always room: the list of sounding notes is no longer than a
    // block's output may be, and callers end notes before anything else of the block
    // or check the room first.
    static_assert (soundingNotesCapacity <= MidiBlockOutput::capacity, "room to end every note");

    for (auto key : soundingNotes)
    {
        const juce::uint8 noteOff[] { (juce::uint8) (0x80 | ((key >> 7) & 0x0f)), (juce::uint8) (key & 0x7f), 0 };
        output.add (noteOff, 3, sampleOffset);
    }
    soundingNotes.clearQuick();
}

void LoopPlayback::takeSoundingNotes (juce::Array<int>& collected)
{
    nextIndex = -1;
    expectedStart = -1.0;
    behind = false;

    for (auto key : soundingNotes)
        collected.addIfNotAlreadyThere (key);
    soundingNotes.clearQuick();
}

double LoopPlayback::tickOf (const FlatLoop::Event& event) noexcept
{
    // A damaged or hand-written loop text may place events before the loop's
    // start. They play at its start: placed a loop earlier they would come out
    // at a block's first sample after events they follow in the loop, and a
    // note-off would overtake its own note-on. The loop is in time order, so
    // the times played are in order too.
    return (double) juce::jmax (0, event.tick);
}

bool LoopPlayback::positionJumped (double start, double loopTicks) const
{
    if (expectedStart < 0.0)
        return false;

    // The loop got shorter than where we were: whatever the host did, start afresh.
    if (expectedStart >= loopTicks)
        return true;

    // Hosts round their positions; a few ticks either way is still the same place.
    constexpr double toleranceTicks = 4.0;
    const auto difference = std::fmod (std::abs (start - expectedStart), loopTicks);
    return juce::jmin (difference, loopTicks - difference) > toleranceTicks;
}

int LoopPlayback::firstIndexAtOrAfter (double tick) const
{
    // The loop is ordered by time, so a binary search finds the place.
    const auto& loop = **playing;
    const auto found = std::lower_bound (loop.begin(), loop.end(), tick,
                                         [] (const FlatLoop::Event& e, double t) { return tickOf (e) < t; });
    return found == loop.end() ? 0 : (int) std::distance (loop.begin(), found);
}

void LoopPlayback::renderBlock (juce::MidiBuffer& midi, int numSamples, double bpm, double ppq, bool isPlaying,
                                double loopQuarterNotes)
{
    takePublishedLoop();

    if (! isPlaying)
        return;

    output.clear();

    // Before the emptiness test: a loop of rests made current must still end
    // what the previous loop has sounding.
    if (newLoop)
    {
        endSoundingNotes (0);
        newLoop = false;
        behind = false;
    }

    const auto& loop = **playing;
    const auto numEvents = loop.getNumEvents();

    // Without a tempo, a block or a loop length there is no window to play.
    if (numEvents > 0 && numSamples > 0 && bpm > 0.0 && sampleRate > 0.0 && loopQuarterNotes > 0.0
         && std::isfinite (ppq) && std::isfinite (bpm))
    {
        const auto loopTicks = loopQuarterNotes * ticksPerQuarterNote;

        // Place the position inside the loop by its exact length, so loops that are
        // not a whole number of quarter notes repeat where they should.
        auto positionInLoop = std::fmod (ppq, loopQuarterNotes);
        if (positionInLoop < 0.0)
            positionInLoop += loopQuarterNotes;

        auto start = ticksPerQuarterNote * positionInLoop;
        const auto blockTicks = (bpm / 60.0 * ticksPerQuarterNote) / (sampleRate / numSamples);

        // A host that jumps (cycle mode, a click on the ruler) would leave the stored
        // index behind: end what sounds, since its note-offs were skipped, and pick
        // the loop up again at the new position. A host that plays on gets windows
        // that join exactly, so no event falls between two blocks by rounding.
        if (! reposition && positionJumped (start, loopTicks))
        {
            endSoundingNotes (0);
            wrapped = false;
            reposition = true;
        }
        else if (! reposition && expectedStart >= 0.0)
        {
            start = expectedStart;
        }

        // The window is [start, end): an event on its end belongs to the next block.
        // Both edges move back by a hair, so an event that rounding puts a whisker
        // before a block's end is played by the next block at its first sample
        // instead of one sample early, and never falls between two windows.
        constexpr double edge = 1.0e-6;
        const auto end = start + blockTicks;
        expectedStart = std::fmod (end, loopTicks);

        const auto startIndex = firstIndexAtOrAfter (start - edge);

        if (reposition)
        {
            nextIndex = startIndex;
            reposition = false;
            behind = false;
        }

        scanLoop (numSamples, start, end, blockTicks, loopTicks, startIndex);
    }

    output.merge (midi);
}

void LoopPlayback::scanLoop (int numSamples, double start, double end, double blockTicks, double loopTicks,
                             int startIndex)
{
    constexpr double edge = 1.0e-6;
    const auto& loop = **playing;
    const auto numEvents = loop.getNumEvents();

    // Events a block before this one had no room for come first, at its first
    // sample. Only those of this window's pass: the rest of an earlier pass is
    // let go, and the pass's end ends its notes.
    auto owed = behind && nextIndex >= 0;
    behind = false;

    if (owed && behindPassOffset < -0.5 * loopTicks)
    {
        endSoundingNotes (0);
        wrapped = false;
        nextIndex = 0;
    }

    auto i = owed ? nextIndex : (nextIndex < 0 ? startIndex : juce::jmax (nextIndex, startIndex));
    if (i >= numEvents)
        return;

    // Events at or past the loop's end (the loop length was turned down below
    // the loop) are cut off: the pass ends there, and the next one begins once
    // the window reaches the loop's end. As at the loop's last event, a block
    // begins no pass whose first event it has already played, and begins at
    // most one pass this way; what it plays of that pass is what falls due
    // after the end.
    bool cutPassBegun = false, onlyNextPass = false;

    if (tickOf (loop[(size_t) i]) >= loopTicks)
    {
        wrapped = true;
        cutPassBegun = true;
        owed = false;
        i = 0;
    }

    bool firstEventEmitted = false;
    auto examined = 0;

    for (int scanned = 0; scanned < numEvents; ++scanned)
    {
        if (i > 0 && tickOf (loop[(size_t) i]) >= loopTicks)
        {
            if (cutPassBegun || firstEventEmitted || end - edge <= loopTicks)
                break;

            wrapped = true;
            cutPassBegun = true;
            onlyNextPass = true;
            owed = false;
            i = 0;
        }

        const auto& event = loop[(size_t) i];
        const auto t = tickOf (event);
        double due, passOffset = 0.0;

        // A window that runs past the loop's end holds the next pass's start;
        // what lies past the end in this pass is never played.
        if (owed && t < start - edge)
        {
            due = start;
        }
        else if (t + loopTicks < end - edge)
        {
            due = t + loopTicks;
            passOffset = loopTicks;
        }
        else if (! onlyNextPass && (owed || start - edge <= t) && t < end - edge && t < loopTicks)
        {
            due = t;
        }
        else
        {
            break;
        }

        owed = owed && t < start - edge;

        // Limited before the conversion: a loop read from a damaged state may hold
        // times far outside any block.
        const auto offset = (int) juce::jlimit (0.0, (double) (numSamples - 1),
                                                (due - start) / blockTicks * numSamples + edge);

        if (wrapped && output.getFreeSpace() >= soundingNotes.size())
        {
            endSoundingNotes (offset);
            wrapped = false;
        }

        // Out of room: the rest of what is due follows in the next blocks.
        if (wrapped || output.getFreeSpace() == 0 || examined == maxEventsExaminedPerBlock)
        {
            behind = true;
            nextIndex = i;
            // The next window starts where this one ends, a pass later if it
            // ran past the loop's end.
            behindPassOffset = passOffset - (end - expectedStart);
            return;
        }

        ++examined;
        const auto size = juce::MidiMessage::getMessageLengthFromFirstByte (event.bytes[0]);

        if (FlatLoop::isSoundingNoteOn (event))
        {
            // A note that could not be tracked could not be ended either.
            if (soundingNotes.size() < juce::jmin (soundingNotesCapacity, output.getLimit()))
            {
                soundingNotes.add (keyOf (event));
                output.add (event.bytes, size, offset);
            }
            if (i == 0)
                firstEventEmitted = true;
        }
        else if (FlatLoop::isNoteOff (event))
        {
            // Only for a note we started: a start or jump into the middle of a
            // note, or a wrap or new loop that already ended it, leaves its
            // note-off without a note-on.
            if (soundingNotes.removeFirstMatchingValue (keyOf (event)) >= 0)
                output.add (event.bytes, size, offset);
        }
        else
        {
            output.add (event.bytes, size, offset);
        }

        nextIndex = ++i;

        if (i == numEvents)
        {
            nextIndex = 0;
            i = 0;
            owed = false;
            if (firstEventEmitted)
                break;
        }
    }
}
