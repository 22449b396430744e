#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

/** A message box drawn inside the window it is for, over everything else in
    it, instead of as a window of its own.

    A box of its own takes the X keyboard focus away from the plug-in's window,
    and under a window manager the focus does not come back when it closes: the
    manager hands it to the host's window, after anything the plug-in does to
    take it back. A dialog that puts the caret back into its field after the
    box then gets no keys, and the host's shortcuts get them (in a host, space
    starts the transport). Inside the window the X focus never leaves it: the
    box takes the keys while it is up, and once it is closed they go where its
    caller puts the caret. When the caller puts it into no text field, the X
    focus goes back to where it was before the box took it (the host's window
    after a click on a button), as a click outside text fields leaves it there
    (X11ClickFocus).

    The box is the framework's alert box, made by the look-and-feel of the
    component it is associated with, so it looks and answers keys as the
    framework's own (Return and Escape on a single button, the buttons'
    shortcuts) and can be dragged within the window. It is deleted once
    closed, or at once when the window goes; `onResult` then gets the
    framework's result: the button's return value (the first of two buttons 1,
    the other 0), and 0 when the window went. Message thread only.
*/
class WindowMessageBox  : public juce::ModalComponentManager::Callback,
                          private juce::ComponentListener
{
public:
    /** Shows the box in `window` (a top-level component on the desktop). */
    static void show (const juce::MessageBoxOptions& options, juce::Component& window,
                      std::function<void (int)> onResult);

    ~WindowMessageBox() override;

    void modalStateFinished (int result) override;

private:
    WindowMessageBox (juce::AlertWindow& box, juce::Component& window, std::function<void (int)> onResult);

    void componentBeingDeleted (juce::Component&) override;

    juce::Component::SafePointer<juce::AlertWindow> box;
    juce::Component::SafePointer<juce::Component> window;
    const unsigned long focusBefore;
    std::function<void (int)> onResult;

    JUCE_DECLARE_NON_COPYABLE (WindowMessageBox)
};
