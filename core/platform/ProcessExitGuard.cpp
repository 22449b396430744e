#include "ProcessExitGuard.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace
{
    struct Registry
    {
        std::mutex lock;
        std::vector<ProcessExitGuard::Participant*> live;
        std::atomic<bool> exiting { false };
    };

    // Made once and never destroyed: the handler runs while static objects are
    // being destroyed, and instances may still leave after it ran.
    Registry& registry()
    {
        static Registry* const instance = new Registry();
        return *instance;
    }

    void onProcessExit()
    {
        ProcessExitGuard::handleProcessExit();
    }

    // Reached by the message thread: it says so and then stays here until the
    // process ends, touching nothing. pause() returns only after a signal
    // handler ran, hence the loop.
    struct ParkedFlag
    {
        std::mutex lock;
        std::condition_variable changed;
        bool parked = false;
    };

    class ParkMessage final : public juce::MessageManager::MessageBase
    {
    public:
        explicit ParkMessage (std::shared_ptr<ParkedFlag> flagToSet) : flag (std::move (flagToSet)) {}

        void messageCallback() override
        {
            {
                const std::lock_guard<std::mutex> guard (flag->lock);
                flag->parked = true;
            }
            flag->changed.notify_all();

            for (;;)
                ::pause();
        }

    private:
        std::shared_ptr<ParkedFlag> flag;
    };

    bool parkMessageThread (int timeoutMilliseconds)
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();

        if (mm == nullptr)
            return true;

        // This thread dispatches the messages, or holds the lock that keeps the
        // message thread waiting: either way no callback runs while we exit.
        if (mm->isThisTheMessageThread() || mm->currentThreadHasLockedMessageManager())
            return true;

        auto flag = std::make_shared<ParkedFlag>();

        if (! (new ParkMessage (flag))->post())
            return false;

        std::unique_lock<std::mutex> guard (flag->lock);
        return flag->changed.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds),
                                       [&] { return flag->parked; });
    }
}

void ProcessExitGuard::join (Participant& participant)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);

    // Registered anew whenever the first instance arrives, so that the handler
    // comes after the static objects that building it made (and at most once
    // for each time the plug-in went from no instance to one).
    if (r.live.empty() && ! r.exiting.load())
        std::atexit (onProcessExit);

    r.live.push_back (&participant);
}

void ProcessExitGuard::leave (Participant& participant)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);
    r.live.erase (std::remove (r.live.begin(), r.live.end(), &participant), r.live.end());
}

bool ProcessExitGuard::handleProcessExit (int timeoutMilliseconds)
{
    auto& r = registry();
    const std::lock_guard<std::mutex> guard (r.lock);

    if (r.live.empty() || r.exiting.exchange (true))
        return true;

    // The message thread first: its timers would start a worker again.
    const bool parked = parkMessageThread (timeoutMilliseconds);

    for (auto* participant : r.live)
        participant->stopForProcessExit (timeoutMilliseconds);

    return parked;
}

bool ProcessExitGuard::isProcessExiting() noexcept
{
    return registry().exiting.load();
}
