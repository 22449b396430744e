#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A copy of the state tree's root properties and of the order of its "PARAM"
    children, readable from any thread.

    Why: hosts save projects from threads of their own, often while holding
    locks that the message thread may be waiting for. The state tree belongs to
    the message thread, so a save must neither read it from the host's thread
    nor wait for the message thread. The owner keeps this copy current on the
    thread that writes the tree (rebuildFrom after a replacement,
    propertyChanged on every root property change) and a save reads it under a
    lock of its own that is only ever held for a copy.
*/
class StateSnapshot
{
public:
    struct Contents
    {
        juce::NamedValueSet properties;
        juce::StringArray parameterOrder;   // ids of the "PARAM" children, in tree order
    };

    /** Takes every root property and the "PARAM" order of `state`. */
    void rebuildFrom (const juce::ValueTree& state);

    /** Takes the root properties and "PARAM" ids of `state` in the order they
        have in `orderOf`; those `orderOf` lacks follow in their own order. */
    void rebuildFrom (const juce::ValueTree& state, const juce::ValueTree& orderOf);

    /** Takes one root property as `state` now holds it (removed when absent). */
    void propertyChanged (const juce::ValueTree& state, const juce::Identifier& key);

    /** Replaces the whole copy, for a tree that is not in place yet. */
    void replace (Contents newContents);

    Contents copy() const;

private:
    mutable juce::CriticalSection lock;
    Contents contents;
};
