#pragma once

#include <juce_core/juce_core.h>

/** Controller numbers queued by "Send MIDI Learn" on the message thread and sent
    by the audio thread. Single producer, single consumer, no locks, no allocation;
    when the queue is full further requests are dropped.
*/
class LearnControllerQueue
{
public:
    static constexpr int capacity = 128;

    /** Message thread. Returns false when the queue is full. */
    bool add (juce::uint8 controllerNumber);

    /** Audio thread: calls `use` for each queued number in queue order and empties the queue. */
    template <typename Callback>
    void drain (Callback&& use)
    {
        const auto scope = fifo.read (fifo.getNumReady());
        for (int i = scope.startIndex1; i < scope.startIndex1 + scope.blockSize1; ++i)
            use (numbers[(size_t) i]);
        for (int i = scope.startIndex2; i < scope.startIndex2 + scope.blockSize2; ++i)
            use (numbers[(size_t) i]);
    }

    int size() const  { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { capacity };
    std::array<juce::uint8, capacity> numbers {};
};
