#pragma once

/** The values of the parameter "loopMode", in the order of its texts. */
enum class LoopMode
{
    loop = 0,        // the generated loop plays in time with the host
    freestyle = 1,   // notes are made live on the grid
    trigger = 2,     // incoming notes get pitches from the pitch table
    off = 3
};
