#pragma once

#include "engine/FlatLoop.h"

/** How many events a loop from outside (a restored state, a dropped MIDI file)
    may hold: what the densest generation makes for the loop's length.

    Why: playback of a loop is bounded per block, but a loop far denser than
    anything the generator makes would only play late and be cut at each pass.
    The densest generation (every length, sixteen voices, every pitch class, all
    ten lanes at full chance and glide) makes about 118,000 events in 128
    quarter notes, 923 a quarter note; short loops come out denser as the draws
    go, up to some 1,300 a quarter note in a bar. A loop gets 2048 events per
    quarter note of its length, a margin over that, and no fewer than a one-bar
    loop of 4/4 gets.
*/
struct LoopDensityLimit
{
    static constexpr int eventsPerQuarterNote = 2048;

    /** The most events a loop of `quarterNotes` quarter notes may hold. */
    static int maxEventsFor (double quarterNotes) noexcept;

    /** `loop` itself when it holds no more than maxEventsFor (quarterNotes);
        otherwise its first events up to that number, with a note-off at the
        last kept tick for each note still on, so none hangs. */
    static FlatLoop::Shared cut (const FlatLoop::Shared& loop, double quarterNotes);
};
