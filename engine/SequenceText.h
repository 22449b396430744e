#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "FlatLoop.h"

/** The text form of a loop or clip, as kept in the state tree ("midiClip",
    "clip.1" to "clip.8"): one item per event joined by "|", ticks at 960 per
    quarter note.

        note-on     NOn:note:velocity:tick
        note-off    NOff:note:tick
        controller  CC:controller:value:tick
        pitch bend  P:value:tick

    Other events leave an empty item. The channel is not kept; everything reads
    back on channel 1. Reading never fails: unusable items are skipped, and
    ticks read as whole ticks.
*/
juce::String loopToString (const FlatLoop& loop);

/** `textIsLoopsOwn`, when given, is set when loopToString of the result
    gives `text` back as it is, as for the texts this program writes (ticks of
    up to nine digits): a caller that keeps both need not write the text again.
    When it is clear, the text may or may not come back. */
FlatLoop loopFromString (const juce::String& text, bool* textIsLoopsOwn = nullptr);

/** The same text for a sequence, and a text read as one (its note-offs
    paired), for callers that hold or need a juce::MidiMessageSequence. */
juce::String sequenceToString (const juce::MidiMessageSequence& sequence);

juce::MidiMessageSequence sequenceFromString (const juce::String& text);
