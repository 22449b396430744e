#pragma once

#include <juce_events/juce_events.h>
#include <mutex>
#include <vector>

namespace juce { class AudioProcessor; }

/** One instance's messages for the user (the window shows them as toasts): what
    the processor, the preset manager and the views report, from any thread.

    The processor owns it; whatever posts gets it by reference, the views that
    hold only the parameter tree through of(). Nothing here is shared with
    another instance: a message shows in its own instance's window only.

    A message stays until the user dismisses it. One posted while no window
    shows messages waits until one does, and one the window showed but the user
    did not dismiss shows again when the window is opened again. While no window
    shows them, at most maxWaitingMessages wait, the newest: an instance that
    runs for days without its window opened must not grow without end. Posting on the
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
        success = 1,
        notice = 2
    };

    struct Message
    {
        juce::String text;
        int kind = error;
        juce::uint32 id = 0;   // tells the messages of an instance apart, for dismiss()
    };

    /** What shows the messages; called on the message thread. */
    class View
    {
    public:
        virtual ~View() = default;
        virtual void showMessage (const Message&) = 0;
    };

    /** What an instance's notifications belong to: its processor. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual Notifications& getNotifications() noexcept = 0;
    };

    /** The notifications of the instance whose processor this is, for views
        that reach their instance through its parameter tree. The processor
        must be an Owner. */
    static Notifications& of (juce::AudioProcessor& processor);

    static constexpr size_t maxWaitingMessages = 64;

    Notifications();
    ~Notifications() override;

    /** Any thread. */
    void post (const juce::String& text, int kind);

    /** Writes "ERROR: " + text to the log and posts that text as an error. Any thread. */
    void showError (const juce::String& text);

    /** Writes "ERROR: " + logged to the log and posts "ERROR: " + shown as an
        error: the log keeps what the toast has no room for. Any thread. */
    void showError (const juce::String& logged, const juce::String& shown);

    /** Writes "NOTICE: " + text to the log and posts the text as neutral: what
        was changed on the way in (a file or loop cut). Any thread. */
    void showNotice (const juce::String& text);

    /** Message thread. A view added is shown every message not dismissed yet. */
    void addView (View*);
    void removeView (View*);

    /** Message thread. The user dismissed the message with this id: a view added
        later no longer shows it. */
    void dismiss (juce::uint32 id);

private:
    void handleAsyncUpdate() override;
    void deliverPending();

    std::mutex pendingLock;
    std::vector<Message> pending;     // posted, not yet taken on the message thread
    juce::uint32 lastId = 0;          // guarded by pendingLock
    std::vector<Message> undismissed; // message thread only: taken and not dismissed, oldest first
    juce::Array<View*> views;         // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Notifications)
};
