// Host calls from a host's own thread while the window is open and the message
// thread is busy with it: hosts save projects and change programs from worker
// threads that hold their own locks, which the window's timers may need too.

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "TestEnvironment.h"

namespace
{
    /** Stands for a host's dispatch lock: the host holds it around each call
        into the plug-in, and the message thread needs it whenever the window
        calls the host (here: on every tick of a 1 ms timer). */
    struct HostLockUser  : private juce::Timer
    {
        explicit HostLockUser (std::mutex& m) : hostLock (m)  { startTimer (1); }
        ~HostLockUser() override                              { stopTimer(); }

        void timerCallback() override
        {
            // Bounded, so a deadlock turns into a failure instead of a hang. Tried
            // rather than timed: the sanitizer does not follow a timed mutex's
            // waits and took its unlock for one by a thread that did not own it.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (3);
            while (! hostLock.try_lock())
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    stuck = true;
                    return;
                }
                std::this_thread::yield();
            }

            ++ticks;
            hostLock.unlock();
        }

        std::mutex& hostLock;
        std::atomic<int> ticks { 0 };
        std::atomic<bool> stuck { false };
    };
}

TEST (HostThread, SaveRestoreProgramAndParameterCallsNeverWaitForTheMessageThread)
{
    for (auto flavour : { Zelvanto3AudioProcessor::Flavour::midiEffect, Zelvanto3AudioProcessor::Flavour::instrument })
    {
        Zelvanto3AudioProcessor processor (flavour);
        processor.prepareToPlay (48000.0, 256);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);

        // A loop to save and restore.
        RandomSource random;
        processor.setMidiClip (FlatLoop::share (processor.getLoopGenerator().generateLoop (random)), true);

        std::mutex hostLock;
        HostLockUser window (hostLock);
        std::atomic<bool> done { false };
        std::atomic<int> calls { 0 };

        std::thread host ([&]
        {
            juce::MemoryBlock chunk;
            auto* lengthParameter = processor.getValueTreeState().getParameter ("l.q");

            for (int round = 0; round < 60; ++round)
            {
                const std::lock_guard<std::mutex> dispatch (hostLock);

                switch (round % 4)
                {
                    case 0: processor.getStateInformation (chunk); break;
                    case 1: processor.setStateInformation (chunk.getData(), (int) chunk.getSize()); break;
                    case 2: processor.setCurrentProgram (0); break;
                    default: lengthParameter->setValueNotifyingHost ((float) (round % 8) / 8.0f); break;
                }

                ++calls;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }

            done = true;
        });

        // The message thread runs the window meanwhile (and until its timer has
        // ticked at least once), for at most 30 s.
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while ((! done || window.ticks == 0) && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        const auto finished = done.load();
        host.join();   // the window's bounded wait has let a stuck host thread go on

        EXPECT_TRUE (finished) << "the host thread did not finish in time";
        EXPECT_FALSE (window.stuck.load()) << "the message thread waited for the host's lock while a host call waited for it";
        EXPECT_EQ (calls.load(), 60);
        EXPECT_GT (window.ticks.load(), 0);

        // What the host thread restored is in place once the message thread had its turn.
        ASSERT_TRUE (runMessagesPostedSoFar());
        juce::MemoryBlock after;
        processor.getStateInformation (after);
        EXPECT_GT (after.getSize(), 9u);

        processor.editorBeingDeleted (editor.get());
        editor.reset();
        processor.releaseResources();
    }
}

namespace
{
    /** Counts the changes of one parameter that the message thread makes. */
    struct MessageThreadWrites  : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++count;
        }
        void parameterGestureChanged (int, bool) override {}

        std::atomic<int> count { 0 };
    };
}

TEST (HostThread, AutomationWhileTheMessageThreadFinishesARestoreIsNotUndone)
{
    // A host restores on its own thread; the message thread puts the tree in
    // place later, while automation keeps arriving on the audio thread. The
    // message thread must not set the parameters again from the tree: whatever
    // it set would be older than the automation.
    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
    processor.prepareToPlay (48000.0, 256);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);

    auto* automated = processor.getValueTreeState().getParameter ("l.q");
    MessageThreadWrites writes;
    automated->addListener (&writes);

    std::atomic<bool> stop { false };
    std::atomic<float> lastWritten { 0.0f };
    std::atomic<int> written { 0 };
    std::thread audio ([&]
    {
        for (int k = 0; ! stop; ++k)
        {
            const auto value = (float) (k % 128) / 127.0f;
            automated->setValueNotifyingHost (value);
            lastWritten = value;
            ++written;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        std::thread host ([&] { processor.setStateInformation (chunk.getData(), (int) chunk.getSize()); });
        host.join();

        // Posted after the restore's own message, so it runs after it.
        std::atomic<bool> finished { false };
        juce::MessageManager::callAsync ([&finished] { finished = true; });
        for (int i = 0; i < 2000 && ! finished; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        ASSERT_TRUE (finished.load());
    }

    // The automation has the last word over the restores' own writes.
    const auto writtenBefore = written.load();
    for (int i = 0; i < 20000 && written.load() < writtenBefore + 2; ++i)
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    stop = true;
    audio.join();
    automated->removeListener (&writes);

    EXPECT_EQ (writes.count.load(), 0) << "the message thread set an automated parameter from the restored tree";
    EXPECT_EQ (automated->getValue(), lastWritten.load());
    processor.releaseResources();
}
