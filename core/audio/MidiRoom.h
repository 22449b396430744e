#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Room in the host's MIDI buffer for everything one block adds to it.

    Why: a plug-in wrapper hands every block a MIDI buffer of its own, with a
    few kilobytes set aside when it started (the LV2 wrapper 8192 bytes). A block
    that adds more (a loop's events due at one moment, the note-offs of every
    sounding note, what swing held back) made that buffer grow on the audio
    thread: one allocation and one free in the block where it first happened.

    Before a block writes, makeRoom() checks that the buffer has `reserve` bytes
    to spare beyond the events it already holds: it has when it holds the
    storage handed over here. When it has not, the events move into storage set
    aside here, which the buffer then keeps (the buffers swap their storage,
    neither allocates); the buffer's old storage becomes the spare. A wrapper
    keeps its buffer from block to block, so this happens once per wrapper; the
    next prepare() sets aside a roomy spare again.
*/
class MidiRoom
{
public:
    /** Not on the audio thread: sets aside room for `reserveBytes` added to
        input of up to `inputBytes`. */
    void prepare (int reserveBytes, int inputBytes);

    /** Audio thread: gives `midi` room for the reserve, keeping its events, when
        the spare has it. Never allocates. */
    void makeRoom (juce::MidiBuffer& midi) noexcept;

private:
    juce::MidiBuffer spare;
    int spareBytes = 0;                         // 0: the spare's room is unknown
    const juce::uint8* handedOver = nullptr;    // the storage a host's buffer took from here
    int handedOverBytes = 0;
    int reserve = 0;
};
