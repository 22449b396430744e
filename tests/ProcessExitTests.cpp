// What the plug-in does when a host ends its process with exit() while an
// instance lives: the message thread is parked and the worker threads stop
// before the static objects are destroyed. Each case runs in a child process
// (a death test), as parking the message thread is for good.

#include <gtest/gtest.h>

#include "core/platform/ProcessExitGuard.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "NewProcessDeathTests.h"

#include <thread>

#include <unistd.h>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    // Ends the child when the exit handling is done: 0 when it parked the message
    // thread and stopped the worker, 1 when it did not.
    [[noreturn]] void exitFromAnotherThreadWhileTheMessageLoopRuns (bool startWorker)
    {
        // A child that hangs ends by SIGALRM, so the test fails instead of waiting.
        ::alarm (30);

        Zelvanto3AudioProcessor processor (Flavour::instrument);

        if (startWorker)
            processor.getLoopGenerator().startWorker();

        std::thread exiter ([&processor]
        {
            const bool parked = ProcessExitGuard::handleProcessExit (10000);
            const bool workerStopped = ! processor.getLoopGenerator().isThreadRunning();
            const bool exiting = ProcessExitGuard::isProcessExiting();

            // No static object of the child is destroyed: only the answer counts.
            ::_exit (parked && workerStopped && exiting ? 0 : 1);
        });

        // The message thread dispatches until the exit handling parks it; it never
        // comes back from that.
        for (;;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    }
}

TEST (ProcessExit, AnExitOnAnotherThreadParksTheMessageThreadAndStopsTheWorker)
{
    const ChildIsANewProcess style;
    EXPECT_EXIT (exitFromAnotherThreadWhileTheMessageLoopRuns (true), ::testing::ExitedWithCode (0), "");
}

TEST (ProcessExit, AnExitWithAnIdleInstanceAlsoParksTheMessageThread)
{
    const ChildIsANewProcess style;
    EXPECT_EXIT (exitFromAnotherThreadWhileTheMessageLoopRuns (false), ::testing::ExitedWithCode (0), "");
}

TEST (ProcessExit, WithNoInstanceAliveTheExitHandlingDoesNothing)
{
    // What the handler does when the library is unloaded after its last instance
    // (and, here, between two tests): nothing. In a child all the same, so that a
    // parked message thread could not stop the suite.
    const ChildIsANewProcess style;
    EXPECT_EXIT (
        {
            ::alarm (30);
            const bool nothingToDo = ProcessExitGuard::handleProcessExit (0);
            ::_exit (nothingToDo && ! ProcessExitGuard::isProcessExiting() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}
