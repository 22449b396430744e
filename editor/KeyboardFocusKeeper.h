#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "X11ClickFocus.h"

/** Keeps the keyboard focus on the text field the user clicked into.

    Under a window manager the X keyboard focus leaves the plug-in's window at
    each click in it (the manager focuses the host's top-level window first)
    and comes back when the click reaches the plug-in. The framework's window
    then gives the keyboard focus back to the component that had it when the
    window lost it, over the text field the click has just focused: a field
    clicked after a dialog or a message got no keys, and a description typed
    after a click into it went into the name.

    This watches the window's clicks and focus changes: when the framework's
    window hands the focus back to what it remembered while the field the user
    clicked is still there to take keys, the field gets it again. Each window
    has its own; it listens to the process's events and acts only on its
    window's components. Message thread only.

    A click that leaves no text field with the keys gives the X focus back to
    the host (X11ClickFocus), so the host's keyboard shortcuts keep working.
*/
class KeyboardFocusKeeper  : private juce::MouseListener,
                             private juce::FocusChangeListener
{
public:
    explicit KeyboardFocusKeeper (juce::Component& window);
    ~KeyboardFocusKeeper() override;

    /** The text field the last click in the window focused, if it still exists. */
    juce::Component* getChosenByClick() const noexcept   { return chosenByClick.getComponent(); }

private:
    void mouseDown (const juce::MouseEvent& event) override;
    void globalFocusChanged (juce::Component* focused) override;

    bool isInWindow (const juce::Component* component) const;

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> chosenByClick;
    X11ClickFocus clickFocus { window };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardFocusKeeper)
};
