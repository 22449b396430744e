#pragma once

#include <juce_core/juce_core.h>
#include <initializer_list>

/** Chord text ("chord." keys of the state) for the tests: the twelve weights,
    the total and the start tick, joined by "|". */
inline juce::String chordText (std::initializer_list<int> weightsThenTotalThenStart)
{
    juce::StringArray fields;
    for (auto v : weightsThenTotalThenStart)
        fields.add (juce::String (v));
    return fields.joinIntoString ("|");
}

/** Chord text holding one pitch class. */
inline juce::String onlyPitchClass (int pitchClass, int startTick, int weight = 127)
{
    juce::StringArray fields;
    for (int k = 0; k < 12; ++k)
        fields.add (k == pitchClass ? juce::String (weight) : "0");
    fields.add (juce::String (weight));
    fields.add (juce::String (startTick));
    return fields.joinIntoString ("|");
}
