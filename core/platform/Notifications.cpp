#include "Notifications.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <algorithm>

Notifications& Notifications::of (juce::AudioProcessor& processor)
{
    return dynamic_cast<Owner&> (processor).getNotifications();
}

Notifications::Notifications() = default;

Notifications::~Notifications()
{
    cancelPendingUpdate();
}

void Notifications::post (const juce::String& text, int kind)
{
    {
        const std::lock_guard<std::mutex> sl (pendingLock);

        // Not yet taken on the message thread (which may not run at all while
        // a host only saves and restores): the newest are kept.
        if (pending.size() >= maxWaitingMessages)
            pending.erase (pending.begin());

        pending.push_back ({ text, kind, ++lastId });
    }

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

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

void Notifications::showError (const juce::String& logged, const juce::String& shown)
{
    juce::Logger::writeToLog ("ERROR: " + logged);
    post ("ERROR: " + shown, error);
}

void Notifications::showNotice (const juce::String& text)
{
    juce::Logger::writeToLog ("NOTICE: " + text);
    post (text, notice);
}

void Notifications::addView (View* view)
{
    if (views.contains (view))
        return;

    // What was waiting goes to the views there are first; the new one is then
    // shown everything, that included, once.
    deliverPending();
    views.add (view);

    const auto shown = undismissed;
    for (const auto& message : shown)
        view->showMessage (message);
}

void Notifications::removeView (View* view)
{
    views.removeAllInstancesOf (view);
}

void Notifications::dismiss (juce::uint32 id)
{
    undismissed.erase (std::remove_if (undismissed.begin(), undismissed.end(),
                                       [id] (const Message& m) { return m.id == id; }),
                       undismissed.end());
}

void Notifications::handleAsyncUpdate()
{
    deliverPending();
}

void Notifications::deliverPending()
{
    std::vector<Message> taken;
    {
        const std::lock_guard<std::mutex> sl (pendingLock);
        taken.swap (pending);
    }

    for (const auto& message : taken)
    {
        undismissed.push_back (message);

        for (auto* view : views)
            view->showMessage (message);
    }

    // With no window to show them, only the newest wait for one.
    if (views.isEmpty() && undismissed.size() > maxWaitingMessages)
        undismissed.erase (undismissed.begin(), undismissed.end() - (std::ptrdiff_t) maxWaitingMessages);
}
