#pragma once

/** The ids of the host parameters that code refers to one by one: the shared
    vocabulary of the processor, presets, saved states and the window. The
    families (lengths, pitch classes, polyphony, octaves, lanes, macros) are
    built from their prefixes where they are listed. The ids are stored in
    every saved state and preset: they never change.
*/
namespace ParameterIds
{
    inline constexpr const char* generate = "generate";
    inline constexpr const char* loopMode = "loopMode";
    inline constexpr const char* loopLength = "looplength";
    inline constexpr const char* snapLoopLength = "snaplooplength";
    inline constexpr const char* internalUpdater = "internalupdater";
    inline constexpr const char* synthGain = "synthgain";
    inline constexpr const char* swingAmount = "swingamount";
    inline constexpr const char* swingDivision = "swingdivision";
    inline constexpr const char* ccOnly = "ccOnly";
    inline constexpr const char* thru = "thru";
    inline constexpr const char* key = "key";
    inline constexpr const char* rest = "l.rest";
    inline constexpr const char* legatoLow = "l.leg.low";
    inline constexpr const char* legatoHigh = "l.leg.high";
}
