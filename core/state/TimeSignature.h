#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The host's time signature as the state keeps it ("nume" and "deno").

    A host that reports no time signature leaves 0 there, and a damaged state
    may hold anything; counting beats and bars needs a positive number, so
    anything below 1 reads as 4 (common time). Numbers are truncated toward
    zero, text is read as an integer, anything else is 0 and so 4.
*/
namespace TimeSignature
{
    /** The smallest numerator or denominator the state holds as it is. */
    constexpr int smallestAccepted = 1;

    extern const juce::Identifier numeratorKey;
    extern const juce::Identifier denominatorKey;

    int numeratorOf (const juce::ValueTree& state);
    int denominatorOf (const juce::ValueTree& state);
}
