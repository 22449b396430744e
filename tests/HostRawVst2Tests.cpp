// The built VST2 binary as a bare host in plain C sees it (tests/rawhost): the
// opcode numbers VST 2.4 hosts send, not the names of an interface header, so
// a number the wrapper does not answer shows.

#include <gtest/gtest.h>

#include "PluginTestHost.h"
#include "SpawnedProcess.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

TEST (HostRawVst2, AnswersBypassTailSizeAndMidiChannelsByTheirNumbers)
{
    // Hosts address VST2 parameters by index: "loopMode" and its Trigger
    // value, as the instrument lists them.
    int loopModeIndex = -1, thruIndex = -1;
    float triggerValue = 0.0f;
    {
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::instrument };
        auto* loopMode = processor.getValueTreeState().getParameter ("loopMode");
        auto* thru = processor.getValueTreeState().getParameter ("thru");
        ASSERT_NE (loopMode, nullptr);
        ASSERT_NE (thru, nullptr);
        loopModeIndex = loopMode->getParameterIndex();
        thruIndex = thru->getParameterIndex();
        triggerValue = loopMode->convertTo0to1 (2.0f);
    }

    SpawnedProcess host;
    ASSERT_TRUE (host.start ({ ZV3_TEST_RAW_VST2_HOST, PluginTestHost::binaryPath (PluginTestHost::Format::vst2),
                               juce::String (loopModeIndex), juce::String (triggerValue, 6), juce::String (thruIndex) },
                             SpawnedProcess::Capture::standardOutputAndError));
    ASSERT_TRUE (host.finish (60000)) << host.output();
    EXPECT_EQ (host.exitCode(), 0) << host.output();
}
