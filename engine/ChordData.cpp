/*
 * Converts chord records to and from their "|"-separated text. fromString splits the text, reads
 * twelve weights, recomputes the total through updateTotal and takes the start tick from index 13.
 * toString writes the weights, the stored total and the start tick in that same order.
 */
#include "ChordData.h"
#include "WeightedPick.h"

namespace
{
    /** Splits at every "|": no quoting, consecutive separators give empty fields,
        an empty text gives no fields.
    */
    juce::StringArray splitFields (const juce::String& text)
    {
        juce::StringArray fields;

        if (text.isEmpty())
            return fields;

        int start = 0;

        for (;;)
        {
            const auto separator = text.indexOfChar (start, '|');

            if (separator < 0)
            {
                fields.add (text.substring (start));
                return fields;
            }

            fields.add (text.substring (start, separator));
            start = separator + 1;
        }
    }
}

ChordData::ChordData() noexcept
{
    weights[0] = 127;
}

ChordData ChordData::fromString (const juce::String& text)
{
    ChordData chord;
    const auto fields = splitFields (text);

    // Each weight keeps only its low 8 bits, so a field read as 300 becomes 44.
    for (int k = 0; k < numPitchClasses; ++k)
        chord.weights[(size_t) k] = k < fields.size() ? (juce::uint8) (WeightTable::readInteger (fields[k]) & 0xff)
                                                      : (juce::uint8) 0;

    chord.updateTotal();
    // Index 12, the written total, is skipped because updateTotal has already set it. A text of 13
    // fields or fewer leaves startTick at 0, not the default 960.
    chord.startTick = fields.size() >= 14 ? WeightTable::readInteger (fields[13]) : 0;
    return chord;
}

juce::String ChordData::toString() const
{
    juce::String text;
    text.preallocateBytes (64);

    for (auto weight : weights)
        text << (int) weight << '|';

    text << total << '|' << startTick;
    return text;
}

void ChordData::updateTotal() noexcept
{
    total = WeightTable::totalOf (weights.data(), numPitchClasses);
}
