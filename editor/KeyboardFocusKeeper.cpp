#include "KeyboardFocusKeeper.h"

KeyboardFocusKeeper::KeyboardFocusKeeper (juce::Component& windowToWatch)
    : window (windowToWatch)
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.addGlobalMouseListener (this);
    desktop.addFocusChangeListener (this);
}

KeyboardFocusKeeper::~KeyboardFocusKeeper()
{
    auto& desktop = juce::Desktop::getInstance();
    desktop.removeFocusChangeListener (this);
    desktop.removeGlobalMouseListener (this);
}

bool KeyboardFocusKeeper::isInWindow (const juce::Component* component) const
{
    // The top-level component: the host's wrapper around the window holds what
    // the window opens over itself, such as the folder chooser.
    auto* top = window.getTopLevelComponent();
    return component != nullptr && (component == top || top->isParentOf (component));
}

void KeyboardFocusKeeper::mouseDown (const juce::MouseEvent& event)
{
    // Heard after the clicked component took the focus the click gives it.
    if (! isInWindow (event.eventComponent))
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    chosenByClick = isInWindow (focused) && dynamic_cast<juce::TextEditor*> (focused) != nullptr ? focused : nullptr;
    clickFocus.pressHandled();
}

void KeyboardFocusKeeper::globalFocusChanged (juce::Component* focused)
{
    auto* chosen = chosenByClick.getComponent();
    if (chosen == nullptr || focused == chosen || ! isInWindow (focused))
        return;

    // Only the window's own hand-back, which gives the focus to the component
    // it remembered; a dialog that moves the focus on purpose is left alone.
    auto* peer = window.getPeer();
    if (peer == nullptr || peer->getLastFocusedSubcomponent() != focused)
        return;

    if (chosen->isShowing() && chosen->isEnabled() && chosen->getWantsKeyboardFocus()
        && ! chosen->isCurrentlyBlockedByAnotherModalComponent())
        chosen->grabKeyboardFocus();
}
