#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "TestEnvironment.h"

/** Clicks `button` as the user does (a toggling button flips, then its listeners
    hear of it) and returns once the click has been carried out, however busy the
    message thread is; false when it was not within the bound. The button must be
    enabled. */
inline bool clickButton (juce::Button& button, int maxMilliseconds = 5000)
{
    // A carried-out click shows the button pressed; a button never painted keeps
    // that look from an earlier click, so it starts from the normal one.
    button.setState (juce::Button::buttonNormal);
    button.triggerClick();
    return dispatchUntil ([&button] { return button.getState() == juce::Button::buttonDown; }, maxMilliseconds);
}
