#include "SwingGenerator.h"
#include "MidiBlockOutput.h"

#include <algorithm>
#include <cstring>

static_assert ((SwingGenerator::maxPendingEvents & (SwingGenerator::maxPendingEvents - 1)) == 0,
               "the queue's ring wraps by masking");

SwingGenerator::SwingGenerator()
{
    queue.resize ((size_t) maxPendingEvents);
    incoming.reserve ((size_t) maxPendingEvents);
    overtaken.reserve ((size_t) maxPendingEvents);
    longBytes.resize ((size_t) maxPendingLongBytes * 2);
    longScratch.resize ((size_t) maxPendingLongBytes);
}

const juce::uint8* SwingGenerator::dataOf (const Pending& p) const noexcept
{
    return p.longStart >= 0 ? longBytes.data() + p.longStart : p.bytes;
}

SwingGenerator::Kind SwingGenerator::kindOf (const juce::uint8* data, int size) noexcept
{
    if (size != 3)
        return Kind::other;

    const auto type = data[0] & 0xf0;
    if (type == 0x80 || (type == 0x90 && data[2] == 0))
        return Kind::noteOff;

    return type == 0x90 ? Kind::noteOn : Kind::other;
}

void SwingGenerator::setParameters (const std::atomic<float>& swingAmount, const std::atomic<float>& swingDivision)
{
    amountValue = &swingAmount;
    divisionValue = &swingDivision;
}

void SwingGenerator::forgetNotes() noexcept
{
    keyDueAt.fill (0);
    owedNoteOffs.fill (0);
    droppedNoteOns.fill (0);
    totalOwed = 0;
    totalDroppedNoteOns = 0;
}

void SwingGenerator::reset (double newSampleRate)
{
    sampleRate = newSampleRate;
    first = numWaiting = 0;
    incoming.clear();
    longEnd = longLive = 0;
    blockStart = 0;
    numDropped = 0;
    forgetNotes();
}

void SwingGenerator::sendWaitingEvents (juce::MidiBuffer& midi)
{
    // Behind the buffer's own events at its start, all in one move: each
    // MidiBuffer::addEvent would look through every event at 0 before it.
    auto& data = midi.data;
    auto insertAt = 0, bytes = 0;

    while (insertAt < data.size() && juce::readUnaligned<juce::int32> (data.begin() + insertAt) <= 0)
        insertAt += MidiBlockOutput::headerBytes + (int) juce::readUnaligned<juce::uint16> (data.begin() + insertAt + sizeof (juce::int32));

    for (int i = 0; i < numWaiting; ++i)
        bytes += MidiBlockOutput::headerBytes + waiting (i).size;

    data.insertMultiple (insertAt, 0, bytes);
    auto* d = data.begin() + insertAt;

    for (int i = 0; i < numWaiting; ++i)
    {
        const auto& p = waiting (i);
        d = MidiBlockOutput::writeEvent (d, dataOf (p), p.size, 0);
    }

    first = numWaiting = 0;
    longEnd = longLive = 0;
    forgetNotes();
}

double SwingGenerator::delayInBeats (double x, double a, bool sixteenthGrid)
{
    // The place inside the period. A block longer than a period (offline
    // rendering) puts events several periods in, so reduce by whole periods.
    const auto period = sixteenthGrid ? 0.5 : 1.0;
    const auto y = std::fmod (std::max (0.0, x), period);
    const auto u = y / period;
    const auto w = u <= 0.5 ? 2.0 * a * u : a + 2.0 * (1.0 - a) * (u - 0.5);
    return std::abs (w * period - y);
}

bool SwingGenerator::admit (Kind kind, int key, int numBytes) noexcept
{
    // The queue always keeps room for the note-off of every note taken in: once
    // it is that full, a note-off owed still comes in, and everything else is
    // turned away, a note-on with its note-off to come, so no note is left
    // sounding and no note-off goes out whose note-on did not.
    const auto room = maxPendingEvents - numWaiting - (int) incoming.size();
    auto admitted = false;

    if (kind == Kind::noteOff)
    {
        if (owedNoteOffs[(size_t) key] > 0)
        {
            --owedNoteOffs[(size_t) key];
            --totalOwed;
            admitted = room > 0;
            jassert (admitted);
        }
        else if (droppedNoteOns[(size_t) key] > 0)
        {
            --droppedNoteOns[(size_t) key];
            --totalDroppedNoteOns;
        }
        else
        {
            // A note-off of a note from before (a stop's clean-up after a reset).
            admitted = room - 1 >= totalOwed;
        }
    }
    else if (kind == Kind::noteOn)
    {
        admitted = room - 1 >= totalOwed + 1;

        if (admitted)
        {
            ++owedNoteOffs[(size_t) key];
            ++totalOwed;
        }
        else
        {
            ++droppedNoteOns[(size_t) key];
            ++totalDroppedNoteOns;
        }
    }
    else
    {
        admitted = room - 1 >= totalOwed && (numBytes <= 3 || longLive + numBytes <= maxPendingLongBytes);
    }

    if (! admitted)
    {
        ++numDropped;

        if (! dropReported)
        {
            dropReported = true;
            droppedEventsReport = true;
        }
    }

    return admitted;
}

void SwingGenerator::countPassingNotes (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        const auto kind = kindOf (metadata.data, metadata.numBytes);
        if (kind == Kind::other)
            continue;

        auto& owed = owedNoteOffs[(size_t) keyOf (metadata.data)];
        if (kind == Kind::noteOn)
        {
            ++owed;
            ++totalOwed;
        }
        else if (owed > 0)
        {
            --owed;
            --totalOwed;
        }
    }
}

void SwingGenerator::compactLongBytes() noexcept
{
    // Into the scratch in the order they wait, then back to the start.
    auto end = 0;
    const auto move = [&] (Pending& p)
    {
        if (p.longStart < 0)
            return;

        std::memcpy (longScratch.data() + end, longBytes.data() + p.longStart, p.size);
        p.longStart = end;
        end += p.size;
    };

    for (int i = 0; i < numWaiting; ++i)
        move (waiting (i));
    for (auto& p : incoming)
        move (p);

    jassert (end == longLive);
    std::memcpy (longBytes.data(), longScratch.data(), (size_t) end);
    longEnd = end;
}

void SwingGenerator::storeLongBytes (Pending& p, const juce::uint8* data, int numBytes) noexcept
{
    if (longEnd + numBytes > (int) longBytes.size())
        compactLongBytes();

    std::memcpy (longBytes.data() + longEnd, data, (size_t) numBytes);
    p.longStart = longEnd;
    longEnd += numBytes;
    longLive += numBytes;
}

void SwingGenerator::mergeIncoming() noexcept
{
    if (incoming.empty())
        return;

    // Swing keeps a block's events in order while the position and the swing
    // stay as they are, and the earliest of them then comes after everything
    // waiting: they join at the end. The clamp by key below can put one after
    // a later event of the same block; a jump of the position, a change of
    // the swing or the tempo can put new events before some that wait. Those
    // are sorted, and only the waiting events they overtake are moved.
    const auto byDue = [] (const Pending& x, const Pending& y) { return x.due < y.due; };
    if (! std::is_sorted (incoming.begin(), incoming.end(), byDue))
        std::sort (incoming.begin(), incoming.end(), [] (const Pending& x, const Pending& y)
                   { return x.due != y.due ? x.due < y.due : x.order < y.order; });

    auto keep = numWaiting;
    while (keep > 0 && waiting (keep - 1).due > incoming.front().due)
        --keep;

    overtaken.clear();
    for (int i = keep; i < numWaiting; ++i)
        overtaken.push_back (waiting (i));
    numWaiting = keep;

    // Of equal times, what waited goes first.
    size_t older = 0, newer = 0;
    while (older < overtaken.size() || newer < incoming.size())
    {
        const auto takeOlder = newer == incoming.size()
                                || (older < overtaken.size() && overtaken[older].due <= incoming[newer].due);
        waiting (numWaiting++) = takeOlder ? overtaken[older++] : incoming[newer++];
    }

    incoming.clear();
}

void SwingGenerator::process (juce::MidiBuffer& midi, int numSamples, double bpm, double ppq)
{
    // The parameters are read where they are used: automation costs a block
    // nothing, and a project saved with swing plays swung at once.
    const auto a = amountValue != nullptr ? (double) amountValue->load() : 0.5;
    const auto grid = divisionValue == nullptr || juce::roundToInt (divisionValue->load()) == 0;

    // Without a tempo there is no beat to swing against: events keep their place.
    const auto samplesPerBeat = bpm > 0.0 && std::isfinite (bpm) ? sampleRate / (bpm / 60.0) : 0.0;

    // Straight time (an amount of 0.5 delays nothing) with nothing held back or
    // turned away and no more events than the port holds: every event stays
    // where it is, so the buffer is left alone; its notes are counted.
    if ((a == 0.5 || samplesPerBeat <= 0.0) && numWaiting == 0 && totalDroppedNoteOns == 0)
    {
        const auto count = midi.getNumEvents();
        if (count <= maxEventsPerBlock && totalOwed + count <= maxPendingEvents)
        {
            countPassingNotes (midi);
            blockStart += numSamples;
            return;
        }
    }

    const auto frac = std::isfinite (ppq) ? std::fmod (ppq, 1.0) : 0.0;
    incoming.clear();
    juce::uint32 order = 0;

    for (const auto metadata : midi)
    {
        const auto kind = kindOf (metadata.data, metadata.numBytes);
        const auto key = kind != Kind::other ? keyOf (metadata.data) : -1;

        if (! admit (kind, key, metadata.numBytes))
            continue;

        auto offset = (double) metadata.samplePosition;

        if (samplesPerBeat > 0.0)
        {
            const auto x = offset / samplesPerBeat + (frac < 0.0 ? frac + 1.0 : frac);
            offset = std::floor (offset + delayInBeats (x, a, grid) * samplesPerBeat);
        }

        Pending p {};
        p.due = blockStart + (juce::int64) offset;
        p.order = order++;
        p.size = (juce::uint16) metadata.numBytes;
        p.longStart = -1;

        // Swing keeps musical order only while the position and the swing
        // stay as they are. After a jump or a stop the clean-up's note-offs sit
        // at the new position, and after a change of the amount, the division or
        // the tempo a new event is delayed less than one made before it: either
        // could overtake an earlier note-on or note-off of its key still held
        // back here. The instrument would then end the wrong note, or get the
        // note-off first and leave the note hanging. So the ons and offs of one
        // key leave in the order they were made.
        if (key >= 0)
        {
            auto& dueAt = keyDueAt[(size_t) key];
            p.due = std::max (p.due, dueAt);
            dueAt = p.due;
        }

        if (metadata.numBytes > 3)
            storeLongBytes (p, metadata.data, metadata.numBytes);
        else
            std::copy (metadata.data, metadata.data + metadata.numBytes, p.bytes);

        incoming.push_back (p);
    }

    mergeIncoming();

    // What is due goes out oldest first, appended in time order. Once the port
    // is full, the rest waits for the next block's start, behind nothing made
    // later.
    midi.clear();
    const auto blockEnd = blockStart + numSamples;

    for (auto room = maxEventsPerBlock; room > 0 && numWaiting > 0 && waiting (0).due < blockEnd; --room)
    {
        const auto& p = waiting (0);
        MidiBlockOutput::append (midi, dataOf (p), p.size, (int) std::max ((juce::int64) 0, p.due - blockStart));

        if (p.longStart >= 0)
            longLive -= p.size;

        first = (first + 1) & (maxPendingEvents - 1);
        --numWaiting;
    }

    if (longLive == 0)
        longEnd = 0;

    blockStart = blockEnd;
}
