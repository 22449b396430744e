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

    LoopStore();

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

    /** Adds `loop` at the end of the history, which then points at it. */
    void addToHistory (FlatLoop::Shared loop);

    void clearHistory();

    /** The number of loops in the history, the position it points at, and one
        of them (an empty loop when the index is not a valid position). */
    int getHistorySize() const;
    int getHistoryIndex() const noexcept   { return historyIndex.load(); }

    /** Points the history at `index` (Prev and Next), whatever the index. */
    void setHistoryIndex (int index) noexcept   { historyIndex = index; }
    FlatLoop::Shared getHistoryEntry (int index) const;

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
    std::atomic<int> historyIndex { 0 };
    TextWriter writeText;

    JUCE_DECLARE_NON_COPYABLE (LoopStore)
};
