/*
 * Checks that LoopGeneratorParameters gives a LoopGenerator the processor's loop length and
 * controller-only values only once attachToParameters() is called, then follows changes made on
 * another thread, and stops following once destroyed.
 */
#include <gtest/gtest.h>

#include "core/plugin/LoopGeneratorParameters.h"
#include "EngineTestTree.h"

#include <thread>

TEST (LoopGeneratorParameters, TakesTheValuesAtOnceAndFollowsThemOnAnyThread)
{
    EngineTestProcessor processor;
    NoteCreator noteCreator;
    juce::Array<CCGenerator> lanes;
    lanes.resize (8);
    CCGenerator modWheel, pitchBend;
    const std::atomic<int> denominator { 4 };
    LoopGenerator generator (noteCreator, lanes, modWheel, pitchBend, denominator);

    processor.set ("looplength", 3.0f);
    processor.set ("ccOnly", 1.0f);

    {
        LoopGeneratorParameters wiring (processor.valueTreeState, generator);
        EXPECT_EQ (generator.getLoopLengthBeats(), 1);
        EXPECT_FALSE (generator.isControllerOnly());

        wiring.attachToParameters();
        EXPECT_EQ (generator.getLoopLengthBeats(), 3);
        EXPECT_TRUE (generator.isControllerOnly());
        // Ticks here are 960 per beat, so three beats give 2880.
        EXPECT_EQ (generator.getLoopLengthTicks(), 3 * 960);

        // Automation arrives on the audio thread.
        std::thread automation ([&] { processor.set ("looplength", 7.0f); processor.set ("ccOnly", 0.0f); });
        // The checks come straight after join(), with no message loop run, so the values set on
        // the other thread must already be in the generator.
        automation.join();
        EXPECT_EQ (generator.getLoopLengthBeats(), 7);
        EXPECT_FALSE (generator.isControllerOnly());
    }

    // Destroyed wiring leaves no registrations behind.
    processor.set ("looplength", 5.0f);
    // Still seven after setting five, since the destroyed wiring no longer passes changes on.
    EXPECT_EQ (generator.getLoopLengthBeats(), 7);
}
