#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "TestEnvironment.h"

#include <atomic>
#include <memory>

/** Clicks `button` as the user does (a toggling button flips, then its listeners
    hear of it) and returns once the click has been carried out, however busy the
    message thread is; false when it was not within the bound, or when the button
    is disabled (a disabled button ignores the click). */
inline bool clickButton (juce::Button& button, int maxMilliseconds = 5000)
{
    // The click is a message the button posts to itself; a marker posted after
    // it runs after it. (The pressed look a click shows lasts only a tenth of a
    // second, which a busy machine's message loop can miss.)
    if (! button.isEnabled())
        return false;

    button.triggerClick();
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return dispatchUntil ([done] { return done->load(); }, maxMilliseconds);
}
