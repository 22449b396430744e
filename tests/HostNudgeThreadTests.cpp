// The plug-in's nudge to the host ("internalupdater", a second after a change the
// host must save) while the host works with the plug-in from its own thread, the
// way a VST3 host with the plug-in's window closed does: the host then has given
// the plug-in no run loop, and the framework runs the plug-in's messages on a
// thread of its own. Run under ThreadSanitizer (-DZV3_SANITIZE_THREAD=ON) this
// is where the two threads would meet in the plug-in's controller.

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

#include "PluginTestHost.h"

using namespace PluginTestHost;

namespace
{
    float savedUpdater (juce::AudioPluginInstance& instance)
    {
        const auto state = savedPluginState (instance);
        if (state == nullptr)
            return -1.0f;

        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == "internalupdater")
                return (float) param->getDoubleAttribute ("value", -1.0);
        return -1.0f;
    }
}

TEST (HostNudgeThread, TheVst3sNudgeReachesTheHostOnlyOnTheHostsOwnThread)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    Loader loader (Format::vst3);
    TestPlayHead playHead;
    juce::String error;
    auto instance = createPrepared (loader, sampleRate, blockSize, playHead, error);
    ASSERT_NE (instance, nullptr) << error;

    // The host automates "internalupdater" too, as it may any parameter it
    // shows (from when the nudge has come, so the nudge shows in the state),
    // and notes on which thread the plug-in tells it of a change.
    juce::Array<juce::AudioProcessorParameter*> automated;
    juce::AudioProcessorParameter* updater = nullptr;
    for (auto* p : instance->getParameters())
    {
        if (p->getName (64) == "internalupdater")
            updater = p;
        if (p->getName (64) == "Swing Amount" || p->getName (64) == "internalupdater")
            automated.add (p);
    }
    ASSERT_NE (updater, nullptr);

    struct ThreadsTold  : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (std::this_thread::get_id() != host)
                ++elsewhere;
        }
        void parameterGestureChanged (int, bool) override {}

        const std::thread::id host = std::this_thread::get_id();
        std::atomic<int> elsewhere { 0 };
    } threadsTold;
    updater->addListener (&threadsTold);

    juce::int64 position = 0;
    juce::Random random (3);
    const auto hostWorks = [&]
    {
        // What a host does on its own thread: blocks, automation, and reading the
        // plug-in's state for an autosave.
        playHead.setPlaying (120.0, sampleRate, position, false);
        processOneBlock (*instance, blockSize);
        for (auto* p : automated)
            p->setValue (random.nextFloat());
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
    };

    automated.removeFirstMatchingValue (updater);
    const auto before = savedUpdater (*instance);
    ASSERT_GE (before, 1.0f);

    // A new loop is a change the host must save: a second later the plug-in
    // nudges it, while the host goes on.
    ASSERT_TRUE (generateAndWait (*instance, hostWorks));

    auto nudged = false;
    for (auto deadline = juce::Time::getMillisecondCounter() + 20000; ! nudged && juce::Time::getMillisecondCounter() < deadline;)
    {
        hostWorks();
        nudged = savedUpdater (*instance) != before;
        juce::Thread::sleep (2);
    }
    EXPECT_TRUE (nudged) << "no nudge came";

    // The host went on automating it meanwhile.
    automated.add (updater);
    for (int i = 0; i < 50; ++i)
    {
        hostWorks();
        juce::Thread::sleep (2);
    }

    EXPECT_EQ (threadsTold.elsewhere.load(), 0) << "the plug-in called the host on a thread of its own";
    updater->removeListener (&threadsTold);
    instance->releaseResources();
}
