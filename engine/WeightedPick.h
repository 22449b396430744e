#pragma once

#include <juce_core/juce_core.h>

#include "RandomSource.h"

/** The one weighted choice every probability table of the generator uses, and the
    small helpers that keep a weight table and its total in step.

    A weight table is a list of unsigned 8-bit weights (index 0 first) with a
    separately kept total: the sum of the weights, or 1 when they are all 0, so a
    draw never divides by zero.
*/
namespace WeightTable
{
    /** The longest table the generator keeps. Every index of a table is a value
        that may end up in a MIDI data byte (velocity, controller value), so longer
        lists coming from a damaged state property are cut to this length.
    */
    constexpr int maxSize = 128;

    /** Fallback result of a draw that found no index (all weights 0, or a total
        larger than the sum). The note-length table uses index 1 instead.
    */
    constexpr int defaultFallback = 100;

    /** Sum of the weights taken as unsigned bytes, or 1 when that sum is 0. */
    int totalOf (const juce::uint8* weights, int numWeights) noexcept;
    int totalOf (const juce::Array<juce::uint8>& weights) noexcept;

    /** Sets entry `index`: replaces it inside the table, appends the value when the
        index is at or beyond the end, and does nothing for a negative index.
    */
    void setEntry (juce::Array<juce::uint8>& weights, int index, juce::uint8 value);

    /** A parameter value as a weight: truncated toward zero, then kept in 8 bits. */
    juce::uint8 toWeight (float parameterValue) noexcept;

    /** The walk of a draw without the random number: the first index whose running
        sum of weights (as unsigned bytes) exceeds r, or `fallback` when none does.
    */
    int indexFor (const juce::uint8* weights, int numWeights, int r, int fallback) noexcept;

    /** Reads a decimal integer the way the C library's atoi does (leading blanks,
        an optional sign, then digits up to the first non-digit; 0 when there are
        none), except that a number beyond the int range is limited to that range
        instead of being undefined.
    */
    int readInteger (const juce::String& text) noexcept;

    /** A state property as an integer: numbers are truncated toward zero and
        limited to the int range, text is read with readInteger, anything else
        (absent, object, array) is 0. (Weight lists kept as JSON text are read
        by core's UntrustedInput, which hands the engine the list.)
    */
    int integerOf (const juce::var& value);
}

/** Draws an index from a weight table.

    r = next number % total is drawn from `random` before the table is looked
    at, so every call uses exactly one number, even for an empty table; the
    result is the first index whose running sum of weights exceeds r, or
    `fallback` when none does. A total below 1 is treated as 1.

    Called from the generation, audio and message threads (each with its own
    source): it neither allocates nor locks.
*/
int weightedPick (const juce::uint8* weights, int numWeights, int total, int fallback,
                  RandomSource& random) noexcept;
int weightedPick (const juce::Array<juce::uint8>& weights, int total, int fallback,
                  RandomSource& random) noexcept;
