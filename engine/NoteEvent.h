#pragma once

#include <juce_core/juce_core.h>

/** One note of a generated step. The first note of a step decides the step:
    its `step` is the distance to the next step and a `rest` there makes the whole
    step silent (a rest step holds only that one event).
*/
struct NoteEvent
{
    int note = 60;              // MIDI note number 0 to 127
    juce::uint8 velocity = 100; // 1 to 127 (100 when the velocity table is empty)
    int step = 0;               // ticks from this step's start to the next step's start
    int length = 1;             // ticks the note sounds, at least 1
    bool rest = false;

    bool operator== (const NoteEvent& other) const noexcept
    {
        return note == other.note && velocity == other.velocity && step == other.step
            && length == other.length && rest == other.rest;
    }

    bool operator!= (const NoteEvent& other) const noexcept   { return ! operator== (other); }
};
