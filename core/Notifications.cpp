/*
 * Queues user messages from any thread and hands them to the registered views on the message
 * thread. Posts wait in `pending` under its mutex. Delivery swaps the whole queue out and shows
 * each message on every view. It runs directly when posting on the message thread, and through the
 * async update otherwise.
 */
#include "Notifications.h"

Notifications::Notifications() = default;

Notifications::~Notifications()
{
    // Drops a queued callback so that it cannot run on a destroyed object.
    cancelPendingUpdate();
}

void Notifications::post (const juce::String& text, int kind)
{
    {
        const std::lock_guard<std::mutex> sl (pendingLock);
        pending.push_back ({ text, kind });
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    // When no message manager exists yet, the async route is taken, and the message waits in
    // `pending`.
    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        deliverPending();
    else
        triggerAsyncUpdate();
}

void Notifications::showError (const juce::String& text)
{
    const auto line = "ERROR: " + text;
    juce::Logger::writeToLog (line);
    post (line, error);
}

void Notifications::addView (View* view)
{
    views.addIfNotAlreadyThere (view);
    deliverPending();
}

void Notifications::removeView (View* view)
{
    views.removeAllInstancesOf (view);
}

void Notifications::handleAsyncUpdate()
{
    deliverPending();
}

void Notifications::deliverPending()
{
    // Kept until a view can show them.
    if (views.isEmpty())
        return;

    std::vector<Message> taken;
    {
        const std::lock_guard<std::mutex> sl (pendingLock);
        // Swapping under the lock keeps the lock out of the views' calls, and leaves `pending`
        // empty for new posts.
        taken.swap (pending);
    }

    for (const auto& message : taken)
        for (auto* view : views)
            view->showMessage (message);
}
