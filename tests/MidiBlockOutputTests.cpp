// A block's outgoing MIDI collected in order and merged into the host's buffer at once.

#include <gtest/gtest.h>

#include "core/audio/MidiBlockOutput.h"
#include "AllocationCounter.h"

namespace
{
    // One MIDI event as the tests describe it: its sample position in the block and the controller
    // number of a controller message.
    struct Timed
    {
        int sample;
        juce::uint8 controller;
    };

    // Builds a buffer by adding each event in turn with addEvent, so events of the same time keep
    // the order given.
    juce::MidiBuffer bufferOf (const std::vector<Timed>& events)
    {
        juce::MidiBuffer midi;
        for (auto& e : events)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, e.controller, 0), e.sample);
        return midi;
    }

    // Flattens a buffer into (sample, controller) pairs in iteration order, so two buffers compare
    // equal only when they hold the same events in the same order.
    std::vector<std::pair<int, int>> contentsOf (const juce::MidiBuffer& midi)
    {
        std::vector<std::pair<int, int>> out;
        for (const auto m : midi)
            out.emplace_back (m.samplePosition, m.getMessage().getControllerNumber());
        return out;
    }
}

TEST (MidiBlockOutput, MergesAsAddingEachEventToTheBufferWould)
{
    // What MidiBuffer::addEvent makes of the same events, one at a time, is the
    // reference: ours go after the buffer's own events of the same time.
    struct Case { const char* name; std::vector<Timed> existing, ours; };
    const Case cases[] {
        { "empty buffer",            {},                                  { { 0, 1 }, { 0, 2 }, { 5, 3 } } },
        { "all before ours",         { { 0, 10 }, { 2, 11 } },            { { 3, 1 }, { 9, 2 } } },
        { "all after ours",          { { 50, 10 }, { 60, 11 } },          { { 0, 1 }, { 7, 2 } } },
        { "same times, interleaved", { { 0, 10 }, { 4, 11 }, { 4, 12 }, { 9, 13 } },
                                     { { 0, 1 }, { 4, 2 }, { 4, 3 }, { 6, 4 }, { 9, 5 }, { 20, 6 } } },
        { "nothing of ours",         { { 1, 10 } },                       {} },
    };

    for (auto& c : cases)
    {
        // The reference buffer: the existing events, then ours added one by one with addEvent,
        // which places each after any event already at its time.
        auto expected = bufferOf (c.existing);
        for (auto& e : c.ours)
            expected.addEvent (juce::MidiMessage::controllerEvent (1, e.controller, 0), e.sample);

        auto merged = bufferOf (c.existing);
        MidiBlockOutput output;
        for (auto& e : c.ours)
        {
            // These raw bytes form the same message that controllerEvent (1, e.controller, 0)
            // builds above, so both buffers hold identical messages.
            const juce::uint8 bytes[] { 0xb0, e.controller, 0 };
            ASSERT_TRUE (output.add (bytes, 3, e.sample));
        }
        // Merging must leave the output empty, ready for the next block, as checked two lines
        // down.
        output.merge (merged);

        EXPECT_EQ (contentsOf (merged), contentsOf (expected)) << c.name;
        EXPECT_TRUE (output.isEmpty()) << c.name;
    }
}

TEST (MidiBlockOutput, HoldsAFixedNumberInOrderAndMergesWithoutAllocating)
{
    MidiBlockOutput output;
    const juce::uint8 bytes[] { 0xb0, 7, 1 };

    // Offsets run 100, 99, 98 and so on, each earlier than the last, yet each add succeeds.
    for (int k = 0; k < MidiBlockOutput::capacity; ++k)
        ASSERT_TRUE (output.add (bytes, 3, 100 - k)) << k;   // later offsets going back stay in order

    // One past capacity is refused and the count stays at capacity.
    EXPECT_FALSE (output.add (bytes, 3, 0));
    EXPECT_EQ (output.size(), MidiBlockOutput::capacity);

    juce::MidiBuffer midi;
    // Room is made beforehand, so any allocation counted below would come from merge itself and
    // not from the buffer growing.
    midi.ensureSize ((size_t) (MidiBlockOutput::capacity + 1) * 9);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 0), 0);

    AllocationCounter::ScopedCount count;
    output.merge (midi);
    EXPECT_EQ (count.total(), 0u);

    EXPECT_EQ (midi.getNumEvents(), MidiBlockOutput::capacity + 1);
    auto previous = -1;
    for (const auto m : midi)
    {
        EXPECT_GE (m.samplePosition, previous);
        previous = m.samplePosition;
    }
    // The first time comes from the buffer's own event at 0 and the last from the first add at
    // 100, so the merged events are sorted by time.
    EXPECT_EQ (midi.getFirstEventTime(), 0);
    EXPECT_EQ (midi.getLastEventTime(), 100);
}
