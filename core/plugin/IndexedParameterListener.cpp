#include "IndexedParameterListener.h"

IndexedParameterListener::IndexedParameterListener (juce::AudioProcessorValueTreeState& treeToFollow, Receiver& receiverToTell)
    : tree (treeToFollow),
      receiver (receiverToTell)
{
}

IndexedParameterListener::~IndexedParameterListener()
{
    detach();
}

void IndexedParameterListener::attach (const juce::StringArray& ids)
{
    if (attached)
        return;

    places.reserve ((size_t) ids.size());

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto* value = tree.getRawParameterValue (ids[i]);
        if (value == nullptr)
            continue;

        places.push_back (std::make_unique<Place> (receiver, i, ids[i], *value));
        tree.addParameterListener (ids[i], places.back().get());
    }

    attached = true;
}

void IndexedParameterListener::sendCurrentValues() const
{
    for (const auto& place : places)
        receiver.parameterMoved (place->index, place->value.load());
}

void IndexedParameterListener::detach()
{
    if (! attached)
        return;

    for (auto& place : places)
        tree.removeParameterListener (place->parameterID, place.get());

    places.clear();
    attached = false;
}
