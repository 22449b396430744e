#pragma once

#include <juce_events/juce_events.h>
#include <functional>
#include <vector>

/** Waits, without blocking, for programs the window handed a file to (see
    DesktopLauncher's `outcome`), and tells of each that ended with an exit
    code other than 0.

    A timer on the message thread looks at the descriptors now and then; the
    callback runs there. What is still watched when this object goes is let go
    unread. Message thread only.
*/
class LaunchOutcomes  : private juce::Timer
{
public:
    using Failed = std::function<void (int exitCode)>;

    LaunchOutcomes();
    ~LaunchOutcomes() override;

    /** Takes over `descriptor` (closed once read, or with this object) and calls
        `onFailure` when the program ends with an exit code other than 0.
        A negative descriptor is ignored. */
    void watch (int descriptor, Failed onFailure);

    /** Reads what the programs ended so far have told, and calls back for the
        ones that failed; the timer calls this. */
    void checkNow();

    /** How many programs are still watched. */
    int size() const noexcept    { return (int) watched.size(); }

    static constexpr int intervalMs = 200;

private:
    void timerCallback() override;

    struct Watched
    {
        int descriptor;
        Failed onFailure;
    };

    std::vector<Watched> watched;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaunchOutcomes)
};
