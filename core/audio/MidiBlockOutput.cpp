#include "MidiBlockOutput.h"

namespace
{
    // juce::MidiBuffer's layout of one event: the sample position, the message
    // size, then the message bytes.
    constexpr auto headerBytes = MidiBlockOutput::headerBytes;

    int timeAt (const juce::uint8* d) noexcept         { return juce::readUnaligned<juce::int32> (d); }
    int totalSizeAt (const juce::uint8* d) noexcept
    {
        return headerBytes + (int) juce::readUnaligned<juce::uint16> (d + sizeof (juce::int32));
    }
}

bool MidiBlockOutput::add (const juce::uint8* bytes, int numBytes, int sampleOffset) noexcept
{
    if (count >= limit || numBytes < 1 || numBytes > 3)
        return false;

    auto& e = events[(size_t) count];
    e.sampleOffset = count > 0 ? juce::jmax (sampleOffset, events[(size_t) count - 1].sampleOffset) : sampleOffset;
    e.numBytes = (juce::uint8) numBytes;
    for (int b = 0; b < 3; ++b)
        e.bytes[b] = b < numBytes ? bytes[b] : (juce::uint8) 0;

    ++count;
    return true;
}

void MidiBlockOutput::merge (juce::MidiBuffer& midi) noexcept
{
    if (count == 0)
        return;

    auto& data = midi.data;
    const auto oldSize = data.size();
    auto addedBytes = 0;

    // One pass over the buffer finds where each of ours goes: after every event
    // of the buffer at the same or an earlier time.
    {
        const auto* d = data.begin();
        auto position = 0;
        for (int k = 0; k < count; ++k)
        {
            const auto& e = events[(size_t) k];
            while (position < oldSize && timeAt (d + position) <= e.sampleOffset)
                position += totalSizeAt (d + position);

            insertAt[(size_t) k] = position;
            addedBytes += headerBytes + e.numBytes;
        }
    }

    // Grows the buffer only when the host gave it less room than this block needs.
    data.insertMultiple (oldSize, 0, addedBytes);

    // From the back: each run of the buffer's own events moves up once, and ours
    // are written into the gaps.
    auto* d = data.begin();
    auto readEnd = oldSize, writeEnd = oldSize + addedBytes;

    for (int k = count; --k >= 0;)
    {
        const auto& e = events[(size_t) k];
        const auto run = readEnd - insertAt[(size_t) k];
        writeEnd -= run;
        std::memmove (d + writeEnd, d + insertAt[(size_t) k], (size_t) run);
        readEnd = insertAt[(size_t) k];

        writeEnd -= headerBytes + e.numBytes;
        writeEvent (d + writeEnd, e.bytes, e.numBytes, e.sampleOffset);
    }

    jassert (writeEnd == readEnd);
    count = 0;
}

juce::uint8* MidiBlockOutput::writeEvent (juce::uint8* d, const juce::uint8* bytes, int numBytes, int sampleOffset) noexcept
{
    juce::writeUnaligned<juce::int32> (d, sampleOffset);
    juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) numBytes);
    std::memcpy (d + headerBytes, bytes, (size_t) numBytes);
    return d + headerBytes + numBytes;
}

void MidiBlockOutput::append (juce::MidiBuffer& midi, const juce::uint8* bytes, int numBytes, int sampleOffset) noexcept
{
    auto& data = midi.data;
    const auto end = data.size();
    data.insertMultiple (end, 0, headerBytes + numBytes);
    writeEvent (data.begin() + end, bytes, numBytes, sampleOffset);
}
