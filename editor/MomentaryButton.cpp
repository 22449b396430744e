/*
 * Sets the toggle on at every press and off at every release, each with a notification, and
 * bypasses the base button's own press handling.
 */
#include "MomentaryButton.h"

MomentaryButton::MomentaryButton() = default;

void MomentaryButton::mouseDown (const juce::MouseEvent&)
{
    setToggleState (true, juce::sendNotification);
}

void MomentaryButton::mouseUp (const juce::MouseEvent&)
{
    setToggleState (false, juce::sendNotification);
}
