#pragma once

#include <juce_core/juce_core.h>

namespace WeightLists
{
    /** JSON weights with a single non-zero value. */
    inline juce::String only (int value, int size = 128)
    {
        juce::StringArray items;
        for (int v = 0; v < size; ++v)
            items.add (v == value ? "10" : "0");
        return "[" + items.joinIntoString (",") + "]";
    }
}
