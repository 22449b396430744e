#include "WindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <memory>

bool dealWithPendingWindowEvents()
{
    if (auto* display = juce::XWindowSystem::getInstance()->getDisplay())
        juce::X11Symbols::getInstance()->xSync (display, False);

    for (int round = 0; round < 3; ++round)
    {
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        for (int i = 0; i < 5000 && ! done->load(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        if (! done->load())
            return false;
    }
    return true;
}
