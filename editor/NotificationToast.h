#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>
#include <mutex>

#include "Toast.h"

/** The process-wide stack of toasts shown over the plug-in window.

    Every holder reaches the one instance through
    juce::SharedResourcePointer<NotificationToast>; the first holder creates it
    (empty and hidden), the last one deletes it with its remaining toasts. Toasts
    are stacked from the top down, oldest first, and each stays until the user
    dismisses it. The stack is visible exactly while it holds a toast, and then dims
    the whole window behind it.

    addToast() and showError() may be called on any thread: the component work is
    done on the message thread (at once when the caller is on it, otherwise posted).
    Everything else belongs to the message thread.
*/
class NotificationToast  : public juce::Component,
                           public juce::ChangeListener
{
public:
    NotificationToast();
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

    static constexpr int toastHeight = 50;
    static constexpr int toastSpacing = 60;
    static constexpr int firstToastY = 20;
    static constexpr int sideMargin = 10;

private:
    void addToastOnMessageThread (const juce::String& message, int type);

    /** What a posted toast holds on to. The stack may be deleted on a host's
        thread while a posted toast is being added on the message thread; the
        lock makes the deletion wait for that, and a toast that arrives after
        the deletion finds no stack and is dropped.
    */
    struct Link
    {
        std::mutex lock;
        NotificationToast* stack = nullptr;
    };

    std::shared_ptr<Link> link { std::make_shared<Link>() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationToast)
};
