#include "StateOwner.h"

StateOwner::StateOwner (juce::AudioProcessorValueTreeState& tree, Parts* partsToUse)
    : valueTreeState (tree), parts (partsToUse)
{
}

StateOwner::~StateOwner()
{
    masterReference.clear();
}

void StateOwner::install (const juce::ValueTree& newState, Origin origin)
{
    const juce::ScopedLock sl (installLock);
    const auto thisGeneration = ++generation;

    if (parts != nullptr)
        parts->applyAtOnce (newState);

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager())
    {
        replaceTree (newState, origin);
        return;
    }

    juce::WeakReference<StateOwner> weakThis (this);
    juce::MessageManager::callAsync ([weakThis, newState, thisGeneration, origin]
    {
        // The plug-in holds the message thread while it is taken apart, so the
        // owner cannot go away during this call.
        auto* owner = weakThis.get();
        if (owner == nullptr)
            return;

        const juce::ScopedLock sl (owner->installLock);

        // A later install has taken over: this state is history.
        if (owner->generation.load() == thisGeneration)
            owner->replaceTree (newState, origin);
    });
}

void StateOwner::replaceTree (const juce::ValueTree& newState, Origin origin)
{
    const juce::ScopedValueSetter<bool> duringReplacement (replacing, true);

    // The parameters took the new values at once, and automation may have moved
    // them since: putting in place a new tree object would set every parameter
    // from it once more and undo that automation. The tree stays the same
    // object, with its parameters' entries, and the rest takes the new state's
    // contents. Listeners that follow single properties hear of each change
    // while isReplacing(); views wait for stateReplaced().
    auto& state = valueTreeState.state;
    state.copyPropertiesFrom (newState, nullptr);

    for (int i = state.getNumChildren(); --i >= 0;)
        if (! state.getChild (i).hasType ("PARAM"))
            state.removeChild (i, nullptr);

    for (const auto& child : newState)
        if (! child.hasType ("PARAM"))
            state.appendChild (child.createCopy(), nullptr);

    if (parts != nullptr)
        parts->followInstalledState (newState, origin == Origin::host);

    ++numInstalled;
    listeners.call ([] (Listener& l) { l.stateReplaced(); });
}
