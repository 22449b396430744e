#include "SwingGenerator.h"

#include <cstring>

int SwingGenerator::noteKeyOf (const Pending& e) noexcept
{
    const auto type = e.bytes[0] & 0xf0;
    if (e.size != 3 || (type != 0x80 && type != 0x90))
        return -1;

    return (e.bytes[0] & 0x0f) * 128 + (e.bytes[1] & 0x7f);
}

SwingGenerator::SwingGenerator()
{
    pendingEvents.reserve ((size_t) maxPendingEvents);
    longBytes.reserve ((size_t) maxPendingLongBytes);
    // Each event in a MidiBuffer takes its bytes plus a position and a size.
    output.ensureSize ((size_t) maxPendingEvents * (3 + 6) + (size_t) maxPendingLongBytes + 4096);
}

const juce::uint8* SwingGenerator::dataOf (const Pending& p) const noexcept
{
    return p.longStart >= 0 ? longBytes.data() + p.longStart : p.bytes;
}

void SwingGenerator::setParameters (const std::atomic<float>& swingAmount, const std::atomic<float>& swingDivision)
{
    amountValue = &swingAmount;
    divisionValue = &swingDivision;
}

void SwingGenerator::reset (double newSampleRate)
{
    sampleRate = newSampleRate;
    pendingEvents.clear();
    longBytes.clear();
    blockStart = 0.0;
    keyDueAt.fill (0.0);
}

void SwingGenerator::sendWaitingEvents (juce::MidiBuffer& midi)
{
    for (const auto& p : pendingEvents)
        midi.addEvent (dataOf (p), p.size, 0);

    pendingEvents.clear();
    longBytes.clear();
    keyDueAt.fill (0.0);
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

void SwingGenerator::process (juce::MidiBuffer& midi, int numSamples, double bpm, double ppq)
{
    // The parameters are read where they are used: automation costs a block
    // nothing, and a project saved with swing plays swung at once.
    const auto a = amountValue != nullptr ? (double) amountValue->load() : 0.5;
    const auto grid = divisionValue == nullptr || juce::roundToInt (divisionValue->load()) == 0;

    // Without a tempo there is no beat to swing against: events keep their place.
    const auto samplesPerBeat = bpm > 0.0 && std::isfinite (bpm) ? sampleRate / (bpm / 60.0) : 0.0;

    // Straight time (an amount of 0.5 delays nothing) with nothing held back
    // and no more events than the port holds: every event stays where it is,
    // so the buffer is left alone.
    if ((a == 0.5 || samplesPerBeat <= 0.0) && pendingEvents.empty()
         && (maxEventsPerBlock == std::numeric_limits<int>::max() || midi.getNumEvents() <= maxEventsPerBlock))
    {
        blockStart += numSamples;
        return;
    }

    const auto frac = std::isfinite (ppq) ? std::fmod (ppq, 1.0) : 0.0;
    output.clear();

    for (const auto metadata : midi)
    {
        // Past what was set aside for waiting events, a message keeps its place
        // rather than the audio thread asking for memory.
        const auto isLong = metadata.numBytes > 3;
        if (pendingEvents.size() >= (size_t) maxPendingEvents
             || (isLong && longBytes.size() + (size_t) metadata.numBytes > (size_t) maxPendingLongBytes))
        {
            output.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);
            continue;
        }

        auto offset = (double) metadata.samplePosition;

        if (samplesPerBeat > 0.0)
        {
            const auto x = offset / samplesPerBeat + (frac < 0.0 ? frac + 1.0 : frac);
            offset = std::floor (offset + delayInBeats (x, a, grid) * samplesPerBeat);
        }

        Pending p {};
        p.offset = offset;
        p.size = metadata.numBytes;
        p.longStart = -1;

        if (isLong)
        {
            p.longStart = (int) longBytes.size();
            longBytes.insert (longBytes.end(), metadata.data, metadata.data + metadata.numBytes);
        }
        else
        {
            std::copy (metadata.data, metadata.data + metadata.numBytes, p.bytes);
        }

        // Swing keeps musical order only while the position and the swing
        // stay as they are. After a jump or a stop the clean-up's note-offs sit
        // at the new position, and after a change of the amount, the division or
        // the tempo a new event is delayed less than one made before it: either
        // could overtake an earlier note-on or note-off of its key still held
        // back here. The instrument would then end the wrong note, or get the
        // note-off first and leave the note hanging. So the ons and offs of one
        // key leave in the order they were made.
        const auto key = noteKeyOf (p);
        if (key >= 0)
        {
            auto& dueAt = keyDueAt[(size_t) key];
            p.offset = std::max (p.offset, dueAt - blockStart);
            dueAt = blockStart + p.offset;
        }

        pendingEvents.push_back (p);
    }

    size_t kept = 0, keptLongBytes = 0;
    auto room = maxEventsPerBlock - output.getNumEvents();

    for (size_t i = 0; i < pendingEvents.size(); ++i)
    {
        auto p = pendingEvents[i];

        // Once the port is full, what is due waits for the next block's start,
        // behind nothing made later.
        if (p.offset < numSamples && room > 0)
        {
            output.addEvent (dataOf (p), p.size, juce::jmax (0, (int) p.offset));
            --room;
        }
        else
        {
            p.offset -= numSamples;

            // Longer messages that wait move down in the same order, so the
            // room freed by those sent is used again.
            if (p.longStart >= 0)
            {
                std::memmove (longBytes.data() + keptLongBytes, longBytes.data() + p.longStart, (size_t) p.size);
                p.longStart = (int) keptLongBytes;
                keptLongBytes += (size_t) p.size;
            }

            pendingEvents[kept++] = p;
        }
    }

    pendingEvents.resize (kept);
    longBytes.resize (keptLongBytes);
    blockStart += numSamples;

    midi.clear();
    midi.addEvents (output, 0, -1, 0);
}
