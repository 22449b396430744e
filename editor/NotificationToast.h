#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Toast.h"
#include "core/platform/Notifications.h"

/** The stack of toasts shown over one plug-in window.

    Each window has its own, showing its own instance's Notifications and no
    other instance's. It starts empty and hidden, then shows what is waiting
    there: what was posted before it existed, and what an earlier window of the
    instance showed and the user did not dismiss. Toasts are stacked from the top
    down, oldest first, and each stays until the user dismisses it, which the
    notifications hear of. The stack is visible exactly while it holds a toast,
    and then dims the whole window behind it.

    addToast() and showError() post to the notifications and may be called on any
    thread: the component work is done on the message thread (at once when the
    caller is on it, otherwise posted). Everything else belongs to the message
    thread.
*/
class NotificationToast  : public juce::Component,
                           public juce::ChangeListener,
                           private Notifications::View
{
public:
    explicit NotificationToast (Notifications& instanceNotifications);
    ~NotificationToast() override;

    /** Adds a toast of the given type (see Toast::Type) at the bottom of the stack. */
    void addToast (const juce::String& message, int type);

    /** Logs "ERROR: " + message and shows that same text as a red toast. */
    void showError (const juce::String& message);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    /** The toasts shown, oldest first. Message thread only. */
    juce::OwnedArray<Toast> toasts;

    /** A toast of one line is toastHeight high and the next one follows
        toastSpacing below its top; a longer message makes its toast higher
        (Toast::getHeightNeeded) and moves the ones below down. */
    static constexpr int toastHeight = Toast::minimumHeight;
    static constexpr int toastSpacing = 60;
    static constexpr int firstToastY = 20;
    static constexpr int sideMargin = 10;

private:
    void showMessage (const Notifications::Message&) override;

    Notifications& notifications;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationToast)
};
