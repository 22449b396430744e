#include "WindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <atomic>
#include <memory>

bool dealWithPendingWindowEvents()
{
    for (int round = 0; round < 3; ++round)
    {
        // The sync reads the server's events into the connection's own queue,
        // where the message loop's wait on the connection no longer sees them:
        // they are handed to the window system here.
        if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        {
            juce::X11Symbols::getInstance()->xSync (display, False);
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (juce::X11Symbols::getInstance()->xConnectionNumber (display));
        }

        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        for (int i = 0; i < 5000 && ! done->load(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        if (! done->load())
            return false;
    }
    return true;
}
