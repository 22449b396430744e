/*
 * Moves a host MIDI buffer's events into storage reserved off the audio thread when that buffer
 * lacks room for a block's additions, so the block then writes without reallocating.
 */
#include "MidiRoom.h"

void MidiRoom::prepare (int reserveBytes, int inputBytes)
{
    reserve = juce::jmax (0, reserveBytes);
    spareBytes = reserve + juce::jmax (0, inputBytes);
    spare.clear();
    spare.ensureSize ((size_t) spareBytes);
}

void MidiRoom::makeRoom (juce::MidiBuffer& midi) noexcept
{
    const auto needed = midi.data.size() + reserve;

    if (midi.data.begin() == handedOver && needed <= handedOverBytes)
        return;

    // After a hand-over spareBytes is zero, so each prepare() allows at most one swap.
    if (needed > spareBytes)
        return;

    spare.data.clearQuick();
    if (! midi.data.isEmpty())
        spare.data.addArray (midi.data.begin(), midi.data.size());
    midi.swapWith (spare);

    handedOver = midi.data.begin();
    handedOverBytes = spareBytes;
    spareBytes = 0;
}
