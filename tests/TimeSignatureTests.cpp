#include <gtest/gtest.h>

#include "core/state/TimeSignature.h"

// The sequence view, the snap setting and the chord track all count beats and
// bars from what the state holds; a host that reports no time signature, or a
// damaged state, must still give them a usable positive count.
TEST (TimeSignatureTest, StoredValuesBelowOneOrUnreadableCountAsCommonTime)
{
    struct Case { juce::var stored; int expected; };
    const Case cases[] = {
        { 7, 7 },
        { 1, 1 },
        { 0, 4 },
        { -3, 4 },
        { 2.9, 2 },          // truncated, as the host's integer was
        { 0.5, 4 },
        { "6", 6 },          // a state written by hand keeps numbers as text
        { "abc", 4 },
        { juce::var(), 4 },  // absent
        { 1.0e12, std::numeric_limits<int>::max() },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree state ("Zelvanto3");
        if (! c.stored.isVoid())
        {
            state.setProperty ("nume", c.stored, nullptr);
            state.setProperty ("deno", c.stored, nullptr);
        }

        SCOPED_TRACE (c.stored.toString());
        EXPECT_EQ (TimeSignature::numeratorOf (state), c.expected);
        EXPECT_EQ (TimeSignature::denominatorOf (state), c.expected);
    }
}
