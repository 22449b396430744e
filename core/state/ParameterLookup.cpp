#include "ParameterLookup.h"

#include <limits>

namespace
{
    std::string_view viewOf (const juce::String& text)
    {
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }
}

ParameterLookup::ParameterLookup (const juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        Entry entry;
        entry.id = ranged->getParameterID();
        entry.defaultValue = ranged->convertFrom0to1 (ranged->getDefaultValue());

        // The range a saved value is held to is that of the parameter the tree
        // finds under the id.
        if (auto* known = parameters.getParameter (entry.id))
        {
            const auto& range = known->getNormalisableRange();
            entry.hasRange = true;
            entry.start = range.start;
            entry.end = range.end;
            entry.range = range;
        }

        entries.push_back (std::move (entry));
    }

    // Made once the entries no longer move: the keys point into their ids.
    indexById.reserve (entries.size());
    for (int i = 0; i < (int) entries.size(); ++i)
        indexById.emplace (viewOf (entries[(size_t) i].id), i);
}

float ParameterLookup::Entry::holdToRange (double value) const
{
    // A double beyond any float would not convert: it is an infinity to a float.
    const auto largest = (double) std::numeric_limits<float>::max();
    const auto asFloat = value > largest ? std::numeric_limits<float>::infinity()
                       : value < -largest ? -std::numeric_limits<float>::infinity()
                       : (float) value;

    // As a restore sets a parameter (the tree's value normalised, then the
    // parameter's value made from that): snapped and limited both ways.
    const auto normalised = range.convertTo0to1 (range.snapToLegalValue (asFloat));
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

int ParameterLookup::indexOf (const juce::String& id) const
{
    const auto found = indexById.find (viewOf (id));
    return found != indexById.end() ? found->second : -1;
}

const ParameterLookup::Entry* ParameterLookup::find (const juce::String& id) const
{
    const auto index = indexOf (id);
    return index >= 0 ? &entries[(size_t) index] : nullptr;
}

//==============================================================================
ParameterLookup::Cache::Cache (const juce::AudioProcessorValueTreeState& parametersToUse)
    : parameters (parametersToUse)
{
}

std::shared_ptr<const ParameterLookup> ParameterLookup::Cache::get() const
{
    const auto count = parameters.processor.getParameters().size();
    const std::lock_guard<std::mutex> guard (lock);

    if (lookup == nullptr || count != parameterCount)
    {
        lookup = std::make_shared<const ParameterLookup> (parameters);
        parameterCount = count;
    }

    return lookup;
}
