/*
 * Reads the numerator and denominator from the state, reading any value below smallestAccepted as
 * 4.
 */
#include "TimeSignature.h"
#include "engine/WeightedPick.h"

namespace TimeSignature
{
    const juce::Identifier numeratorKey ("nume");
    const juce::Identifier denominatorKey ("deno");

    static int positivePart (const juce::ValueTree& state, const juce::Identifier& key)
    {
        const auto value = WeightTable::integerOf (state.getProperty (key));
        // For example, 0 or -3 from integerOf reads as 4, and 7 stays 7.
        return value < smallestAccepted ? 4 : value;
    }

    int numeratorOf (const juce::ValueTree& state)     { return positivePart (state, numeratorKey); }
    int denominatorOf (const juce::ValueTree& state)   { return positivePart (state, denominatorKey); }
}
