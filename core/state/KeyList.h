#pragma once

#include <juce_core/juce_core.h>

/** One song key: its name and the code that files older than "3.0.4" stored for it. */
struct KeyListEntry
{
    juce::String name;
    int storedCode = 0;
};

/** The 34 song keys in the order of the parameter "key" ("C Major" at 0 to
    "B Minor" at 33). Every call builds a new list, so any thread may call it.
*/
class KeyList
{
public:
    static constexpr int numKeys = 34;

    static juce::Array<KeyListEntry> createKeyList();
};

/** Name of the song key at the index, or "NoSig" outside 0 to 33. */
juce::String getKeyName (int index);
