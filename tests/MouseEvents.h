#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Mouse events as the main mouse source delivers them, for driving components
    in tests without a native window. */
namespace MouseEvents
{
    inline const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);

    /** An event at `position` in `target`'s coordinates, with one click. */
    inline juce::MouseEvent at (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &target, &target, juce::Time::getCurrentTime(),
                                 position, juce::Time::getCurrentTime(), 1, false);
    }

    /** A left click (press and release) at `position` of `parent`, delivered to the
        deepest child there, as a person's click reaches it. False when nothing
        is there. */
    inline bool click (juce::Component& parent, juce::Point<int> position)
    {
        auto* target = parent.getComponentAt (position);
        if (target == nullptr)
            return false;

        const auto local = target->getLocalPoint (&parent, position).toFloat();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        target->mouseDown (at (*target, local, left));
        target->mouseUp (at (*target, local));
        return true;
    }
}
