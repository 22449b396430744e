#include "ParameterDispatch.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace
{
    /** Which dispatch serves which processor. Each instance has its own; the
        table only lets the wirings of one instance find theirs, and is used
        when they attach and detach, never while a parameter moves. */
    struct Dispatches
    {
        std::mutex lock;
        std::unordered_map<const juce::AudioProcessor*, std::weak_ptr<ParameterDispatch>> byProcessor;

        // Never destroyed: a host may take instances apart while the process's
        // static objects are being destroyed.
        static Dispatches& get()
        {
            static auto* dispatches = new Dispatches();
            return *dispatches;
        }
    };
}

std::shared_ptr<ParameterDispatch> ParameterDispatch::of (juce::AudioProcessor& processor)
{
    auto& dispatches = Dispatches::get();
    const std::lock_guard<std::mutex> guard (dispatches.lock);

    auto& known = dispatches.byProcessor[&processor];
    if (auto existing = known.lock())
        return existing;

    std::shared_ptr<ParameterDispatch> made (new ParameterDispatch (processor));
    known = made;
    return made;
}

ParameterDispatch::ParameterDispatch (juce::AudioProcessor& processorToFollow)
    : processor (processorToFollow)
{
    const auto& parameters = processor.getParameters();
    numEntries = parameters.size();
    entries.reset (new Entry[(size_t) numEntries]);
    indicesByHash.reserve ((size_t) numEntries);

    for (int i = 0; i < numEntries; ++i)
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters.getUnchecked (i)))
        {
            entries[(size_t) i].parameter = ranged;
            entries[(size_t) i].lastValue = ranged->convertFrom0to1 (ranged->getValue());
            indicesByHash.emplace_back ((juce::uint64) ranged->paramID.hash(), i);
        }
    }

    std::sort (indicesByHash.begin(), indicesByHash.end());

    processor.addListener (this);
}

ParameterDispatch::~ParameterDispatch()
{
    processor.removeListener (this);

    auto& dispatches = Dispatches::get();
    const std::lock_guard<std::mutex> guard (dispatches.lock);

    // A dispatch made for a new processor at the same address may already
    // stand in this one's place.
    const auto found = dispatches.byProcessor.find (&processor);
    if (found != dispatches.byProcessor.end() && found->second.expired())
        dispatches.byProcessor.erase (found);
}

int ParameterDispatch::indexOf (const juce::String& parameterID) const
{
    const auto hash = (juce::uint64) parameterID.hash();
    auto candidate = std::lower_bound (indicesByHash.begin(), indicesByHash.end(), std::make_pair (hash, -1));

    // Ids with the same hash lie side by side.
    for (; candidate != indicesByHash.end() && candidate->first == hash; ++candidate)
        if (entries[(size_t) candidate->second].parameter->paramID == parameterID)
            return candidate->second;

    return -1;
}

void ParameterDispatch::add (int parameterIndex, IndexedParameterListener::Receiver& receiver, int place)
{
    if (! juce::isPositiveAndBelow (parameterIndex, numEntries))
        return;

    for (auto& slot : entries[(size_t) parameterIndex].slots)
    {
        if (slot.receiver.load() == nullptr)
        {
            // The place first: a change on another thread that finds the
            // receiver finds its place too.
            slot.place.store (place);
            slot.receiver.store (&receiver);
            return;
        }
    }

    jassertfalse;   // more receivers of one parameter than slots
}

void ParameterDispatch::remove (int parameterIndex, const IndexedParameterListener::Receiver& receiver)
{
    if (! juce::isPositiveAndBelow (parameterIndex, numEntries))
        return;

    for (auto& slot : entries[(size_t) parameterIndex].slots)
        if (slot.receiver.load() == &receiver)
            slot.receiver.store (nullptr);
}

float ParameterDispatch::valueOf (int parameterIndex) const
{
    if (! juce::isPositiveAndBelow (parameterIndex, numEntries) || entries[(size_t) parameterIndex].parameter == nullptr)
        return 0.0f;

    auto* parameter = entries[(size_t) parameterIndex].parameter;
    return parameter->convertFrom0to1 (parameter->getValue());
}

void ParameterDispatch::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    if (! juce::isPositiveAndBelow (parameterIndex, numEntries))
        return;

    auto& entry = entries[(size_t) parameterIndex];
    if (entry.parameter == nullptr)
        return;

    // The value the parameter holds, unnormalised, as the parameter tree reads
    // it for its own listeners.
    const auto value = entry.parameter->convertFrom0to1 (entry.parameter->getValue());
    if (entry.lastValue.exchange (value) == value)
        return;

    for (auto& slot : entry.slots)
        if (auto* receiver = slot.receiver.load())
            receiver->parameterMoved (slot.place.load(), value);
}
