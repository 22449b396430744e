#pragma once

#include <juce_events/juce_events.h>

#include "core/platform/Notifications.h"

/** The messages for the user (toasts) that an instance posts while it lives,
    in order; what the instance showed before is left out. */
struct CapturedMessages  : public Notifications::View
{
    explicit CapturedMessages (Notifications& instanceNotifications)
        : notifications (instanceNotifications)
    {
        notifications.addView (this);
        messages.clear();
        kinds.clear();
    }

    ~CapturedMessages() override  { notifications.removeView (this); }

    void showMessage (const Notifications::Message& m) override   { messages.add (m.text); kinds.add (m.kind); }

    Notifications& notifications;
    juce::StringArray messages;
    juce::Array<int> kinds;
};
