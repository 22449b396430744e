#include "LoopStore.h"
#include "engine/SequenceText.h"

#include <utility>

LoopStore::LoopStore()
    : current (std::make_shared<const FlatLoop>()),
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

    const auto text = writeText (*loop);

    // Kept unless another loop was made current meanwhile.
    const juce::ScopedLock sl (lock);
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
    const juce::ScopedLock sl (lock);
    history.add (std::move (loop));
    historyIndex = history.size() - 1;
}

void LoopStore::clearHistory()
{
    // The loops are let go after the lock: freeing long ones takes a while.
    juce::Array<FlatLoop::Shared> dropped;
    {
        const juce::ScopedLock sl (lock);
        dropped.swapWith (history);
    }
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
    if (! lock.tryEnter())
        return false;

    lock.exit();
    return true;
}
