/*
 * Registers one receiver with the processor's ParameterDispatch for each listed parameter id,
 * keeping each processor index with its place in the list. sendCurrentValues replays the present
 * values through those pairs, and detach removes every registration and drops the dispatch.
 */
#include "IndexedParameterListener.h"
#include "ParameterDispatch.h"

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

    // Kept until detach, so the registrations are removed from the same dispatch they were added
    // to.
    dispatch = ParameterDispatch::of (tree.processor);
    followed.reserve ((size_t) ids.size());

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto index = dispatch->indexOf (ids[i]);
        if (index < 0)
            continue;

        // The place is the id's position in `ids`, not a count of the ids found: with ids {a,
        // missing, c}, c keeps place 2.
        followed.emplace_back (index, i);
        dispatch->add (index, receiver, i);
    }

    attached = true;
}

void IndexedParameterListener::sendCurrentValues() const
{
    for (const auto& [index, place] : followed)
        receiver.parameterMoved (place, dispatch->valueOf (index));
}

void IndexedParameterListener::detach()
{
    if (! attached)
        return;

    for (const auto& followedParameter : followed)
        dispatch->remove (followedParameter.first, receiver);

    dispatch.reset();
    followed.clear();
    attached = false;
}
