#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <initializer_list>

/** After a bypass, the blocks a bypass test plays to see that playing resumes:
    300 playing blocks with key 62 pressed in the 6th and released in the
    251st (what Trigger plays on), then 20 stopped blocks, enough for swing to
    let the stop's last note-offs go. `block (bypassed, input, playing)` runs one
    block as the test's host does. */
template <typename BlockFunction>
void playOnAfterBypassThenStop (BlockFunction&& block)
{
    for (int b = 0; b < 300; ++b)
    {
        if (b == 5)
            block (false, { juce::MidiMessage::noteOn (1, 62, (juce::uint8) 90) }, true);
        else if (b == 250)
            block (false, { juce::MidiMessage::noteOff (1, 62) }, true);
        else
            block (false, {}, true);
    }

    for (int b = 0; b < 20; ++b)
        block (false, {}, false);
}
