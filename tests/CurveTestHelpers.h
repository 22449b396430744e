#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "TestEnvironment.h"

/** Lets the messages posted so far (change messages, asynchronous updates,
    action messages) run, and those they post in turn once more. */
inline void runPostedMessages()
{
    ASSERT_TRUE (runMessagesPostedSoFar());
    ASSERT_TRUE (runMessagesPostedSoFar());
}

/** The weights text of a flat curve: `count` times `value`. */
inline juce::String repeatedWeights (int value, int count)
{
    juce::StringArray items;
    for (int i = 0; i < count; ++i)
        items.add (juce::String (value));
    return "[" + items.joinIntoString (", ") + "]";
}
