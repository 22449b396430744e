#pragma once

#include <juce_core/juce_core.h>
#include "engine/FlatLoop.h"
#include <atomic>
#include <functional>
#include <optional>

/** The current loop and the history of loops, shared by the generation thread,
    the message thread and the host's threads; never touched by the audio thread.

    Loops are shared and never changed once made current, so the lock only
    guards which loop is current and which loops the history holds: nothing is
    copied under it, loops that are let go are freed after it is released, and
    a loop's text is written after it is released as well (a dense loop's text
    takes long to write, and nobody should wait for it).

    The current loop's text is written once and kept: the state tree, every save
    and the saved copy of the state then hold one string, and comparing it with
    itself costs nothing (comparing two equal copies of a dense loop's text
    costs as much as writing it).
*/
class LoopStore
{
public:
    using TextWriter = std::function<juce::String (const FlatLoop&)>;

    /** What the history's loops may take together, in bytes; the oldest go first
        when a new loop would take more. Every generation adds a loop, and a host
        that automates "generate" through a long set would otherwise grow the
        history without end.

        Why 64 MB is generous: a loop takes 8 bytes an event. An ordinary loop
        (a few bars of notes, a lane or two) has hundreds to a couple of thousand
        events, under 16 KB, so a few hundred of them take a few megabytes and the
        history keeps thousands. Even the densest loop the generator makes (128
        quarter notes, every lane at full chance, some 118,000 events, under 1 MB)
        is kept about seventy times over, and the longest loop from outside (128
        beats of whole notes, about a million events, 8 MB) eight times. The
        newest loop is always kept, whatever it takes. */
    static constexpr size_t defaultHistoryBudget = (size_t) 64 * 1024 * 1024;

    explicit LoopStore (size_t historyBudgetInBytes = defaultHistoryBudget);

    /** Makes `loop` the current loop; null stands for an empty loop.
        `ownText`: the loop's text when the caller holds it already (a loop read
        from text that writing gives back as it is); it is then kept rather than
        written again. Empty when not known. */
    void setCurrent (FlatLoop::Shared loop, const juce::String& ownText = {});

    /** The current loop, never null. */
    FlatLoop::Shared getCurrent() const;

    /** The current loop's text. */
    juce::String writeCurrentText() const;

    /** The current loop's text once a loop was made current; nothing before. */
    std::optional<juce::String> writeTextOfLoopMadeCurrent() const;

    /** Adds `loop` at the end of the history, which then points at it; the
        oldest loops go while the history takes more than its budget. */
    void addToHistory (FlatLoop::Shared loop);

    void clearHistory();

    /** The number of loops in the history, the position it points at, and one
        of them (an empty loop when the index is not a valid position). */
    int getHistorySize() const;
    int getHistoryIndex() const noexcept   { return historyIndex.load(); }
    FlatLoop::Shared getHistoryEntry (int index) const;

    /** Moves the history's position by `step` within its ends (Prev and Next)
        and returns the loop it then points at (an empty loop when the history
        is empty). One step under the lock: the oldest loops may go meanwhile,
        which moves every position, so a position read earlier may no longer
        name the loop it did. */
    FlatLoop::Shared stepHistory (int step);

    /** The bytes the history's loops take (FlatLoop::getMemorySize), and what
        they may take. */
    size_t getHistoryBytes() const;
    size_t getHistoryBudget() const noexcept   { return historyBudget; }

    /** How a loop's text is made: loopToString, which tests wrap to see what is
        held while it runs. Set it before the store is used. */
    void setTextWriter (TextWriter writer);

    /** Whether the lock is free right now. For tests, asked from a thread other
        than the one that might hold it (a thread holding the lock may take it
        again). */
    bool isLockFree() const;

private:
    mutable juce::CriticalSection lock;
    FlatLoop::Shared current;
    bool hasCurrent = false;   // a loop was made current
    mutable juce::String currentText;   // once written or given
    mutable bool currentTextWritten = false;
    juce::Array<FlatLoop::Shared> history;
    size_t historyBytes = 0;
    const size_t historyBudget;
    std::atomic<int> historyIndex { 0 };
    TextWriter writeText;

    JUCE_DECLARE_NON_COPYABLE (LoopStore)
};
