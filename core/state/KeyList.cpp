#include "KeyList.h"

juce::Array<KeyListEntry> KeyList::createKeyList()
{
    // Older files stored the twelve sharp-named roots at 2k (major) and 2k + 1
    // (minor), then the five flat names at 24..28 (major) and 29..33 (minor).
    static const char* const sharpRoots[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    static const char* const flatRoots[] = { "Db", "Eb", "Gb", "Ab", "Bb" };
    // Where each flat name sits among the sharp names in the parameter's order.
    static const int flatAfterSharp[] = { 1, 3, 6, 8, 10 };

    juce::Array<KeyListEntry> keys;

    for (int minor = 0; minor < 2; ++minor)
    {
        const juce::String suffix (minor == 0 ? " Major" : " Minor");
        int flat = 0;

        for (int k = 0; k < 12; ++k)
        {
            keys.add ({ juce::String (sharpRoots[k]) + suffix, 2 * k + minor });

            if (flat < 5 && flatAfterSharp[flat] == k)
            {
                keys.add ({ juce::String (flatRoots[flat]) + suffix, (minor == 0 ? 24 : 29) + flat });
                ++flat;
            }
        }
    }

    return keys;
}

juce::String getKeyName (int index)
{
    if (index < 0 || index >= KeyList::numKeys)
        return "NoSig";

    return KeyList::createKeyList()[index].name;
}
