#include "NotificationToast.h"

NotificationToast::NotificationToast()
{
    // Components start hidden; nothing else is touched here, since the first holder
    // may be a processor created on a host thread.
    link->stack = this;
}

NotificationToast::~NotificationToast()
{
    {
        const std::lock_guard<std::mutex> sl (link->lock);
        link->stack = nullptr;
    }

    // Newest first, as they would have been dismissed from the bottom up.
    for (int i = toasts.size(); --i >= 0;)
    {
        toasts.getUnchecked (i)->removeChangeListener (this);
        toasts.remove (i, true);
    }
}

void NotificationToast::addToast (const juce::String& message, int type)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        addToastOnMessageThread (message, type);
        return;
    }

    // Called from a host's or worker thread (the first preset scan runs wherever the
    // host creates the plug-in): components are changed only on the message thread.
    juce::MessageManager::callAsync ([target = link, message, type]
    {
        const std::lock_guard<std::mutex> sl (target->lock);
        if (target->stack != nullptr)
            target->stack->addToastOnMessageThread (message, type);
    });
}

void NotificationToast::showError (const juce::String& message)
{
    const auto text = "ERROR: " + message;
    juce::Logger::writeToLog (text);
    addToast (text, Toast::error);
}

void NotificationToast::addToastOnMessageThread (const juce::String& message, int type)
{
    auto* toast = toasts.add (new Toast (message, type));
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
    for (int i = 0; i < toasts.size(); ++i)
        toasts.getUnchecked (i)->setBounds (sideMargin, firstToastY + toastSpacing * i,
                                            getWidth() - 2 * sideMargin, toastHeight);
}

void NotificationToast::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    for (int i = 0; i < toasts.size(); ++i)
    {
        auto* toast = toasts.getUnchecked (i);

        if (static_cast<juce::ChangeBroadcaster*> (toast) != source)
            continue;

        toast->removeChangeListener (this);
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
