#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Gives the X keyboard focus back to the host after a click in the window that
    leaves no text field with the keys.

    The framework's window takes the X keyboard focus at every mouse press in
    it (XSetInputFocus), before the press reaches a component. After a click on
    a knob or the background the host's keyboard shortcuts then stop until the
    user clicks the host's own window, and a window that closes soon after
    leaves the framework asking the X server about the focus it lost to the
    window manager's frame, which may be gone by then.

    This notes where the X focus was when the framework took it for a mouse
    press in the window. Once the press has reached the window's components it
    gives the focus back there, unless a text field of the window now has the
    keyboard focus (typing into a field needs it) or something else has taken
    the X focus meanwhile. A press for which the framework took no focus (its
    window had it already, as while the user types in a field) changes nothing,
    nor does one while the focus was nowhere in particular (no window manager:
    the window under the pointer gets the keys).

    It sees the framework's focus requests by standing in for XSetInputFocus in
    the framework's table of Xlib functions while any window exists; the last
    window to go puts the table's entry back. One per window, message thread
    only.

    Something else inside the window that takes the X focus (a message box
    drawn in it) gives it back the same way once it is done.
*/
class X11ClickFocus
{
public:
    explicit X11ClickFocus (juce::Component& window);
    ~X11ClickFocus();

    /** Called once a mouse press in the window has reached its components. */
    void pressHandled();

    /** Where the X keyboard focus is now when it lies in another window than
        `window`'s own (0 when it is there, nowhere in particular or unknown,
        as before the framework's first focus request): noted before
        something inside the window takes it. */
    static unsigned long focusElsewhere (juce::Component& window);

    /** Gives the X keyboard focus back to `previous` (from focusElsewhere) when
        `window`'s own X window still holds it and no text field of the window
        has the keyboard focus. */
    static void giveBackUnlessTyping (juce::Component& window, unsigned long previous);

private:
    juce::Component& window;

    JUCE_DECLARE_NON_COPYABLE (X11ClickFocus)
};
