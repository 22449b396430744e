#pragma once

#include <juce_core/juce_core.h>
#include <array>

/** One chord of the chord list: twelve pitch-class weights (index 0 = C ...
    11 = B), their total, the tick from which the chord governs the pitch choice,
    and its id.

    The chord text, kept in the state under "chord." plus the id, is the twelve
    weights, the total and the start tick joined by "|", for example
    "127|0|0|0|0|0|0|0|0|0|0|0|127|960". The id is not part of the text.
*/
class ChordData
{
public:
    static constexpr int numPitchClasses = 12;

    /** The default chord: only C (weight 127), total 127, start tick 960, id -1. */
    ChordData() noexcept;

    /** Reads chord text. No text is rejected: field k (k = 0 to 11) is read like
        atoi and kept in its low 8 bits (a missing field counts as 0), the stored
        total is ignored and recomputed, the start tick is field 14 (0 when the
        text has fewer fields). The id stays -1 for the caller to set.
        A number beyond the int range counts as the nearest int.
    */
    static ChordData fromString (const juce::String& text);

    /** The chord text of this record, the total written as stored. */
    juce::String toString() const;

    /** Recomputes `total` from the weights: their sum, or 1 when it is 0. */
    void updateTotal() noexcept;

    std::array<juce::uint8, numPitchClasses> weights {};
    int total = 127;
    int startTick = 960;
    int reserved = -1;   // kept for the editors; the engine neither reads nor changes it
    int id = -1;
};
