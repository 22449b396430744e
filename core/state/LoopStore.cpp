/*
 * Holds the current loop, the history of loops and the current loop's cached text behind one lock.
 * setCurrent and addToHistory swap shared pointers under it. Anything they release is destroyed
 * only after the lock, and text is written outside it. writeCurrentText fills the cache lazily,
 * and setCurrent resets it unless the caller supplies the text.
 */
#include "LoopStore.h"
#include "engine/SequenceText.h"

#include <utility>
#include <vector>

LoopStore::LoopStore (size_t historyBudgetInBytes)
    : current (std::make_shared<const FlatLoop>()),
      historyBudget (historyBudgetInBytes),
      writeText (loopToString)
{
}

void LoopStore::setCurrent (FlatLoop::Shared loop, const juce::String& ownText)
{
    if (loop == nullptr)
        loop = std::make_shared<const FlatLoop>();

    // What it replaces is let go after the lock.
    FlatLoop::Shared replaced;
    juce::String replacedText;
    {
        const juce::ScopedLock sl (lock);
        replaced = std::exchange (current, std::move (loop));
        replacedText = std::exchange (currentText, ownText);
        // An empty ownText leaves the text to be written by the first later writeCurrentText call.
        currentTextWritten = ownText.isNotEmpty();
        hasCurrent = true;
    }
}

FlatLoop::Shared LoopStore::getCurrent() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

juce::String LoopStore::writeCurrentText() const
{
    FlatLoop::Shared loop;
    {
        const juce::ScopedLock sl (lock);
        if (currentTextWritten)
            return currentText;

        loop = current;
    }

    // Concurrent callers may each write the text here, but only the first whose loop is still
    // current stores it.
    const auto text = writeText (*loop);

    // Kept unless another loop was made current meanwhile.
    const juce::ScopedLock sl (lock);
    // Pointer identity: a different loop made current meanwhile, even an equal one, is not given
    // this text.
    if (current == loop && ! currentTextWritten)
    {
        currentText = text;
        currentTextWritten = true;
    }

    return text;
}

std::optional<juce::String> LoopStore::writeTextOfLoopMadeCurrent() const
{
    {
        const juce::ScopedLock sl (lock);
        if (! hasCurrent)
            return std::nullopt;
    }

    return writeCurrentText();
}

void LoopStore::addToHistory (FlatLoop::Shared loop)
{
    if (loop == nullptr)
        loop = std::make_shared<const FlatLoop>();

    // The oldest loops are let go after the lock, as in clearHistory().
    std::vector<FlatLoop::Shared> dropped;
    {
        const juce::ScopedLock sl (lock);
        // The new loop is counted before trimming, and the loop stops short of the last entry, so
        // the newest loop stays even when it alone exceeds the budget.
        historyBytes += loop->getMemorySize();
        history.add (std::move (loop));

        int oldestKept = 0;
        while (historyBytes > historyBudget && oldestKept < history.size() - 1)
            historyBytes -= history.getReference (oldestKept++)->getMemorySize();

        // The trimmed pointers move into dropped, so their loops are freed when it goes out of
        // scope after the lock.
        dropped.reserve ((size_t) oldestKept);
        for (int i = 0; i < oldestKept; ++i)
            dropped.push_back (std::move (history.getReference (i)));
        history.removeRange (0, oldestKept);

        historyIndex = history.size() - 1;
    }
}

void LoopStore::clearHistory()
{
    // The loops are let go after the lock: freeing long ones takes a while.
    juce::Array<FlatLoop::Shared> dropped;
    {
        const juce::ScopedLock sl (lock);
        dropped.swapWith (history);
        historyBytes = 0;
    }
}

FlatLoop::Shared LoopStore::stepHistory (int step)
{
    const juce::ScopedLock sl (lock);
    // Within the ends; an empty history points before its first position.
    const auto index = juce::jmax (0, historyIndex.load() + step);
    historyIndex = juce::jmin (index, history.size() - 1);

    if (juce::isPositiveAndBelow (historyIndex.load(), history.size()))
        return history.getReference (historyIndex);

    return std::make_shared<const FlatLoop>();
}

size_t LoopStore::getHistoryBytes() const
{
    const juce::ScopedLock sl (lock);
    return historyBytes;
}

int LoopStore::getHistorySize() const
{
    const juce::ScopedLock sl (lock);
    return history.size();
}

FlatLoop::Shared LoopStore::getHistoryEntry (int index) const
{
    {
        const juce::ScopedLock sl (lock);
        if (juce::isPositiveAndBelow (index, history.size()))
            return history.getReference (index);
    }
    return std::make_shared<const FlatLoop>();
}

void LoopStore::setTextWriter (TextWriter writer)
{
    writeText = std::move (writer);
}

bool LoopStore::isLockFree() const
{
    // A thread that already holds the lock would succeed here too, which is why only other threads
    // get a meaningful answer.
    if (! lock.tryEnter())
        return false;

    lock.exit();
    return true;
}
