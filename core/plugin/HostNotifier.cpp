#include "HostNotifier.h"
#include "core/state/ParameterIds.h"

HostNotifier::HostNotifier (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (&tree)
{
    // Registered on the parameter tree's state member, so it survives every
    // replacement of the tree.
    valueTreeState->state.addListener (this);
}

HostNotifier::~HostNotifier()
{
    valueTreeState->state.removeListener (this);
    stopTimer();
    nudgeThread.stop();
}

bool HostNotifier::isWatched (const juce::String& key)
{
    static const char* const prefixes[] = { "cc", "mod", "pitch", "chord", "midiClip", "crds", "deno", "nume",
                                            "ppq", "presetName", "author", "description", "version", "clip", "v." };

    for (auto* prefix : prefixes)
        if (key.startsWith (prefix))
            return true;

    return false;
}

void HostNotifier::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key)
{
    // A burst of changes restarts the wait and ends in one nudge.
    if (isWatched (key.toString()))
    {
        cancelled = false;
        startTimer (1000);
    }
}

void HostNotifier::timerCallback()
{
    stopTimer();

    if (cancelled.load())
        return;

    // A thread the framework started is its own message thread, not the host's
    // (a host's run loop calls in on the host's thread).
    if (valueTreeState->processor.wrapperType == juce::AudioProcessor::wrapperType_VST3
        && juce::Thread::getCurrentThread() != nullptr)
        nudgeThread.requestNudge();
    else
        nudge();
}

void HostNotifier::nudge()
{
    if (auto* parameter = valueTreeState->getParameter (ParameterIds::internalUpdater))
    {
        // One step up, wrapping at the top; the host is told a value on the
        // parameter's steps, the one the parameter then holds, so the value a
        // host records comes back exactly from a saved project.
        const auto& range = parameter->getNormalisableRange();
        const auto next = range.convertFrom0to1 (parameter->getValue()) + range.interval;
        parameter->setValueNotifyingHost (next > range.end ? 0.0f : range.convertTo0to1 (range.snapToLegalValue (next)));
    }
}

void HostNotifier::cancelPendingNudge()
{
    cancelled = true;
    stopTimer();

    // Under the lock the thread nudges with: a nudge it has begun is done.
    const juce::ScopedLock sl (nudgeLock);
    nudgeThread.cancel();
}

void HostNotifier::setHostActive (bool active)
{
    {
        const juce::ScopedLock sl (nudgeLock);
        hostActive = active;
    }

    if (active)
        nudgeThread.notify();
}

void HostNotifier::NudgeThread::requestNudge()
{
    pending = true;
    if (! isThreadRunning())
        startThread();
    notify();
}

void HostNotifier::NudgeThread::stop()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void HostNotifier::NudgeThread::run()
{
    while (! threadShouldExit())
    {
        // A nudge asked for while the host has the plug-in inactive waits for
        // it to be active again.
        {
            const juce::ScopedLock sl (owner.nudgeLock);
            if (owner.hostActive && pending.exchange (false) && ! owner.cancelled.load())
            {
                owner.nudge();
                continue;
            }
        }

        wait (-1);
    }
}
