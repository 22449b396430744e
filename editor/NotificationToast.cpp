#include "NotificationToast.h"

NotificationToast::NotificationToast (Notifications& instanceNotifications)
    : notifications (instanceNotifications)
{
    // Above every panel of the window, the always-on-top preset browser included.
    setAlwaysOnTop (true);

    // A press beside the toasts leaves the keyboard focus where it was.
    setMouseClickGrabsKeyboardFocus (false);

    // Components start hidden; messages waiting for a view are shown now.
    notifications.addView (this);
}

NotificationToast::~NotificationToast()
{
    notifications.removeView (this);

    // Newest first, as they would have been dismissed from the bottom up.
    for (int i = toasts.size(); --i >= 0;)
    {
        toasts.getUnchecked (i)->removeChangeListener (this);
        toasts.remove (i, true);
    }
}

void NotificationToast::addToast (const juce::String& message, int type)
{
    notifications.post (message, type);
}

void NotificationToast::showError (const juce::String& message)
{
    notifications.showError (message);
}

void NotificationToast::showMessage (const Notifications::Message& message)
{
    auto* toast = toasts.add (new Toast (message.text, message.kind, message.id));
    addAndMakeVisible (toast);
    toast->toFront (false);
    toast->addChangeListener (this);

    setVisible (true);

    if (isVisible())
    {
        resized();
        repaint();
    }
}

void NotificationToast::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xcc000000));
}

void NotificationToast::resized()
{
    // Each toast is as high as its message needs (a long path takes several
    // lines), but no higher than the window; the next one follows 10 pixels
    // below. Toasts of one line keep 60 pixels apart.
    const auto width = getWidth() - 2 * sideMargin;
    const auto tallest = juce::jmax (toastHeight, getHeight() - firstToastY - sideMargin);
    auto y = firstToastY;

    for (auto* toast : toasts)
    {
        const auto height = juce::jlimit (toastHeight, tallest, toast->getHeightNeeded (width));
        toast->setBounds (sideMargin, y, width, height);
        y += height + (toastSpacing - toastHeight);
    }
}

void NotificationToast::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int i = 0; i < toasts.size(); ++i)
    {
        auto* toast = toasts.getUnchecked (i);

        if (static_cast<juce::ChangeBroadcaster*> (toast) != source)
            continue;

        toast->removeChangeListener (this);
        notifications.dismiss (toast->notificationId);
        toasts.remove (i, true);

        if (toasts.isEmpty())
            setVisible (false);

        if (isVisible())
        {
            resized();
            repaint();
        }

        return;
    }
}
