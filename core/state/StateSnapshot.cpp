/*
 * Keeps a copy of a state tree's root properties and "PARAM" ids that any thread can read.
 * contentsOf gathers both from a tree, the rebuildFrom overloads hand a whole new copy to replace,
 * propertyChanged updates one property, and copy hands the contents out. Every access to
 * `contents` happens under `lock`.
 */
#include "StateSnapshot.h"

namespace
{
    StateSnapshot::Contents contentsOf (const juce::ValueTree& state)
    {
        StateSnapshot::Contents contents;

        for (int i = 0; i < state.getNumProperties(); ++i)
        {
            const auto name = state.getPropertyName (i);
            contents.properties.set (name, state.getProperty (name));
        }

        // Made once: an Identifier made from text looks itself up in the
        // framework's string pool, under its lock, every time.
        static const juce::Identifier paramType ("PARAM"), idKey ("id");

        for (const auto& child : state)
            if (child.hasType (paramType))
                contents.parameterOrder.add (child.getProperty (idKey).toString());

        return contents;
    }
}

void StateSnapshot::rebuildFrom (const juce::ValueTree& state)
{
    replace (contentsOf (state));
}

void StateSnapshot::rebuildFrom (const juce::ValueTree& state, const juce::ValueTree& orderOf)
{
    // Example: live ids a, b, c and wanted order b, a, d give b, a, c; d is dropped because live
    // lacks it, and c follows in live order. Properties are ordered the same way, always with
    // live's values.
    const auto live = contentsOf (state);
    const auto wanted = contentsOf (orderOf);
    Contents contents;

    for (int i = 0; i < wanted.properties.size(); ++i)
        if (const auto* value = live.properties.getVarPointer (wanted.properties.getName (i)))
            contents.properties.set (wanted.properties.getName (i), *value);

    for (int i = 0; i < live.properties.size(); ++i)
        if (! contents.properties.contains (live.properties.getName (i)))
            contents.properties.set (live.properties.getName (i), live.properties.getValueAt (i));

    for (const auto& id : wanted.parameterOrder)
        if (live.parameterOrder.contains (id))
            contents.parameterOrder.add (id);

    for (const auto& id : live.parameterOrder)
        if (! contents.parameterOrder.contains (id))
            contents.parameterOrder.add (id);

    replace (std::move (contents));
}

void StateSnapshot::propertyChanged (const juce::ValueTree& state, const juce::Identifier& key)
{
    const auto* value = state.getPropertyPointer (key);
    // Copied before the lock is taken, so the lock is held only for the set or remove.
    const juce::var copied = value != nullptr ? *value : juce::var();

    const juce::ScopedLock sl (lock);

    if (value != nullptr)
        contents.properties.set (key, copied);
    else
        contents.properties.remove (key);
}

void StateSnapshot::replace (Contents newContents)
{
    const juce::ScopedLock sl (lock);
    // The old contents end up in newContents and are freed after the lock is released.
    std::swap (contents, newContents);
}

StateSnapshot::Contents StateSnapshot::copy() const
{
    const juce::ScopedLock sl (lock);
    return contents;
}
