#include "ParameterLookup.h"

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
        }

        entries.push_back (std::move (entry));
    }

    // Made once the entries no longer move: the keys point into their ids.
    indexById.reserve (entries.size());
    for (int i = 0; i < (int) entries.size(); ++i)
        indexById.emplace (viewOf (entries[(size_t) i].id), i);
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
