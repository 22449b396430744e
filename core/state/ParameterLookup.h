#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

/** What a state is checked against and completed with, taken from a parameter
    tree once: each parameter's id, the range its saved value is held to and
    its default, found by id through a hash table. The tree's own lookup
    compares strings along an ordered map, and a state asks it once per
    parameter on every restore.

    Parameters are only ever added, and all of them before the first load: a
    Cache makes its lookup again only when their number has changed.
*/
class ParameterLookup
{
public:
    explicit ParameterLookup (const juce::AudioProcessorValueTreeState& parameters);

    struct Entry
    {
        juce::String id;
        bool hasRange = false;          // the tree knows the id: a saved value is held to the range
        float start = 0.0f, end = 0.0f;
        float defaultValue = 0.0f;      // in the parameter's own units
        juce::NormalisableRange<float> range;

        /** The value the framework's restore gives the parameter for `value`
            (not NaN): limited to the range and snapped to its steps. */
        float holdToRange (double value) const;
    };

    /** Every ranged parameter of the processor, in the processor's order. */
    const std::vector<Entry>& getEntries() const noexcept   { return entries; }

    /** The index in getEntries() of the parameter with this id, or -1. */
    int indexOf (const juce::String& id) const;

    /** The entry of the parameter with this id, or nullptr. */
    const Entry* find (const juce::String& id) const;

    //==============================================================================
    /** The lookup of one parameter tree, made when first asked for. Any thread. */
    class Cache
    {
    public:
        explicit Cache (const juce::AudioProcessorValueTreeState& parameters);

        std::shared_ptr<const ParameterLookup> get() const;

    private:
        const juce::AudioProcessorValueTreeState& parameters;
        mutable std::mutex lock;
        mutable std::shared_ptr<const ParameterLookup> lookup;   // guarded by lock
        mutable int parameterCount = -1;                         // guarded by lock

        JUCE_DECLARE_NON_COPYABLE (Cache)
    };

private:
    std::vector<Entry> entries;
    std::unordered_map<std::string_view, int> indexById;   // views of the entries' ids

    JUCE_DECLARE_NON_COPYABLE (ParameterLookup)
};
