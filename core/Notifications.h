#pragma once

#include <juce_events/juce_events.h>
#include <mutex>
#include <vector>

/** The process-wide list of messages for the user (the window shows them as
    toasts): what the processor and the preset manager report, from any thread.

    Reached through juce::SharedResourcePointer<Notifications>. A message posted
    while no window shows messages waits here until one does. Posting on the
    message thread reaches the views at once; from other threads it is handed
    over on the message thread.

    Why a model of its own: the processor and the preset manager raise messages
    without a window open, and must not depend on the window's components.
*/
class Notifications  : private juce::AsyncUpdater
{
public:
    /** How a message is shown: red, green, or neutral (any other value). */
    enum Kind
    {
        error = 0,
        success = 1
    };

    struct Message
    {
        juce::String text;
        int kind = error;
    };

    /** What shows the messages; called on the message thread. */
    class View
    {
    public:
        virtual ~View() = default;
        virtual void showMessage (const Message&) = 0;
    };

    Notifications();
    ~Notifications() override;

    /** Any thread. */
    void post (const juce::String& text, int kind);

    /** Writes "ERROR: " + text to the log and posts that text as an error. Any thread. */
    void showError (const juce::String& text);

    /** Message thread. A view added receives what was waiting for one. */
    void addView (View*);
    void removeView (View*);

private:
    void handleAsyncUpdate() override;
    void deliverPending();

    std::mutex pendingLock;
    std::vector<Message> pending;
    juce::Array<View*> views;   // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Notifications)
};
