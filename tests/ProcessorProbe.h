#pragma once

#include "core/plugin/Zelvanto3AudioProcessor.h"

/** What tests look at inside the processor that is not part of its interface:
    a block's bookkeeping, the position the host reported, the time of the last
    restore, and the timer that follows the host, driven by calling it. */
struct ProcessorProbe
{
    /** Notes held by incoming MIDI while thru is on. */
    static int numHeldThruNotes (const Zelvanto3AudioProcessor& p)        { return p.heldNotes.size(); }

    /** The copy of the position the host reported last, which blocks write and
        getPositionInfo() reads; a test changes it as if the host had reported so. */
    static juce::AudioPlayHead::CurrentPositionInfo& reportedPosition (Zelvanto3AudioProcessor& p)   { return p.positionInfo; }

    /** One tick of the timer that follows the host (every 100 ms). */
    static void runFollowHostTimer (Zelvanto3AudioProcessor& p)           { p.followHostTimer.timerCallback(); }

    /** One tick of the timer that takes over what other threads left to do. */
    static void runPendingWorkTimer (Zelvanto3AudioProcessor& p)          { p.pendingWorkTimer.timerCallback(); }

    /** Stops that timer, for tests that set the time signature in the state
        themselves and pump the message loop. */
    static void stopFollowHostTimer (Zelvanto3AudioProcessor& p)          { p.followHostTimer.stopTimer(); }

    /** Moves the time of the last restore, which program changes right after it respect. */
    static void setLastRestoreTime (Zelvanto3AudioProcessor& p, juce::uint32 milliseconds)   { p.stateLoadTime = milliseconds; }

    /** The loop length's range as the parameter set gave it to the processor. */
    static juce::NormalisableRange<float> getLoopLengthRange (const Zelvanto3AudioProcessor& p)   { return p.loopLengthRange; }

    /** Puts a checked tree in place as a host restore or a preset load does. */
    static void installState (Zelvanto3AudioProcessor& p, const juce::ValueTree& tree)   { p.installState (tree); }
};
