#pragma once

/** The program's clock: MIDI time inside the program (loops, steps, chord
    starts, clip files) is counted in ticks, 960 to a quarter note. Saved loops
    and the state property "ppq" carry this number, so it never changes. */
namespace MusicalTime
{
    constexpr int ticksPerQuarterNote = 960;
}
