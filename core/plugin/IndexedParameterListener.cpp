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
        if (tree.getParameter (ids[i]) == nullptr)
            continue;

        places.push_back (std::make_unique<Place> (receiver, i, ids[i]));
        tree.addParameterListener (ids[i], places.back().get());
    }

    attached = true;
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
