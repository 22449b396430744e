// New loops handed over while the audio thread plays and the message thread
// browses the history. Meant to be run under ThreadSanitizer as well.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "AllocationCounter.h"
#include "TestPlayHead.h"
#include "TestEnvironment.h"

#include <thread>

TEST (HandoverConcurrency, GeneratingWhilePlayingAndBrowsing)
{
    ScopedTestFolders folders;
    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
    PluginTestHost::TestPlayHead playHead;
    processor.setPlayHead (&playHead);
    // Prepared before the audio thread starts, with the same 256-sample block size that thread's
    // buffer uses.
    processor.prepareToPlay (48000.0, 256);

    // Parameters are given in their own units, and convertTo0to1 maps each value into the
    // normalised range that setValueNotifyingHost takes.
    auto set = [&processor] (const char* id, float value)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    for (auto* id : { "l.sq", "l.q", "p.2", "cc.1.c", "cc.1.g", "pitch.c" })
        set (id, 100.0f);
    set ("looplength", 8.0f);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Reserves 64 KiB (1 << 16 bytes) of event space once, before the loop, so the blocks
        // reuse one buffer.
        midi.ensureSize (1 << 16);
        juce::int64 position = 0;
        PluginTestHost::NoteState notes;

        // Each block starts 256 samples after the last, with the transport always playing at 120
        // BPM. `blocks` counts the blocks for the check after the join.
        while (running)
        {
            playHead.setPlaying (120.0, 48000.0, position, true);
            midi.clear();
            processor.processBlock (buffer, midi);
            position += 256;
            ++blocks;
        }
    });

    const int generations = 12;
    for (int g = 0; g < generations; ++g)
    {
        // Each generation sets "generate" from 0 to 1, waits for the generator to go idle, and
        // then puts it back to 0.
        set ("generate", 1.0f);
        // Browse the history and the installed loop while the run goes on.
        for (int i = 0; i < 20; ++i)
        {
            const auto size = processor.getLoopStore().getHistorySize();
            // Index size - 1 is the newest history entry. Reading it and the installed loop here
            // races the generation and the audio thread.
            auto entry = processor.getLoopStore().getHistoryEntry (size - 1);
            auto playing = processor.getLoopPlayback().getInstalledLoop();
            juce::ignoreUnused (entry, playing);
            // Pumps the message thread for about 1 ms between reads, so what a generation posts is
            // handled while the browsing goes on.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        // Waits at most 5000 ms for the generation started above.
        processor.getLoopGenerator().waitUntilIdle (5000);
        set ("generate", 0.0f);
        ASSERT_TRUE (runMessagesPostedSoFar());
    }

    // The audio thread is stopped and joined before the final checks, so they no longer race
    // playback.
    running = false;
    audio.join();

    // Twelve generations must leave exactly twelve history entries.
    EXPECT_EQ (processor.getLoopStore().getHistorySize(), generations);
    EXPECT_GT (blocks.load(), generations);
    ASSERT_TRUE (runMessagesPostedSoFar());
    // The saved "midiClip" must hold the current loop written as text.
    EXPECT_EQ (processor.getValueTreeState().state["midiClip"].toString(),
               loopToString (*processor.getLoopStore().getCurrent()));
}

TEST (HandoverConcurrency, LoopTextIsWrittenWithoutHoldingTheLoopLock)
{
    // A dense long loop's text takes long to write: the generation thread, a
    // host's save and prepareToPlay must not wait on the loop lock meanwhile.
    ScopedTestFolders folders;
    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);

    std::atomic<int> writes { 0 }, writesUnderLock { 0 };
    processor.setLoopTextWriter ([&] (const FlatLoop& loop)
    {
        bool lockFree = false;
        // isLockFree is asked on a separate thread, joined at once. Every write during which it
        // answers false counts as a write under the lock.
        std::thread other ([&] { lockFree = processor.getLoopStore().isLockFree(); });
        other.join();

        ++writes;
        if (! lockFree)
            ++writesUnderLock;
        return loopToString (loop);
    });

    // A short loop: one note from tick 0 to 479 and one controller event at tick 10.
    const auto loop = FlatLoop::share (loopFromString ("NOn:60:100:0|CC:16:5:10|NOff:60:479"));
    auto pumpUntilWritten = [&]
    {
        // Pumps in 10 ms slices, at most 200 times (about 2 s), and stops as soon as one write has
        // happened.
        for (int i = 0; i < 200 && writes.load() == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    };

    struct Case { const char* path; std::function<void()> run; };
    // Three ways a loop becomes current. Each must write the text at least once and never while
    // the loop lock is held.
    const Case cases[] = {
        { "a loop made current on the message thread", [&] { processor.setMidiClip (loop, true); } },
        { "a loop made current on another thread, its text written on the message thread",
          [&] { std::thread generation ([&] { processor.setMidiClip (loop, true); }); generation.join(); pumpUntilWritten(); } },
        { "a save on a host's thread before the message thread wrote the text",
          [&] { std::thread host ([&] { processor.setMidiClip (loop, true);
                                        juce::MemoryBlock state; processor.getStateInformation (state); }); host.join(); } },
    };

    for (auto& c : cases)
    {
        // Reset before each case, so each case's counts stand alone.
        writes = 0;
        writesUnderLock = 0;
        c.run();
        EXPECT_GT (writes.load(), 0) << c.path;
        EXPECT_EQ (writesUnderLock.load(), 0) << c.path;
    }

    // After every case, the saved state holds this loop's text.
    EXPECT_EQ (processor.getValueTreeState().state["midiClip"].toString(), loopToString (*loop));
}

TEST (HandoverConcurrency, ALoopMadeCurrentIsSharedNeverCopied)
{
    // A dense loop has over a hundred thousand events: playback, the current
    // loop and the history all hold the one the generation thread made.
    ScopedTestFolders folders;
    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);

    // Built in a stream: appending to a juce::String copies it whole each time.
    juce::MemoryOutputStream text;
    // 50000 controller events at the even ticks 0 to 99998, with values cycling through 0 to 127.
    for (int tick = 0; tick < 100000; tick += 2)
        text << "CC:16:" << (tick / 2) % 128 << ":" << tick << "|";
    const auto loop = FlatLoop::share (loopFromString (text.toString()));
    ASSERT_EQ (loop->getNumEvents(), 50000);

    std::size_t bytes = 0;
    std::thread generation ([&]
    {
        // Counts the bytes allocated while setMidiClip runs on this thread.
        const AllocationCounter::ScopedCount count;
        processor.setMidiClip (loop, true);
        bytes = count.bytesAllocated();
    });
    generation.join();

    // The bound is the size of 1000 events, so copying the 50000-event loop would go far past it.
    EXPECT_LT (bytes, sizeof (FlatLoop::Event) * 1000);
    // Pointer comparisons: the current loop, the newest history entry and the installed loop must
    // be the very object that was made.
    EXPECT_EQ (processor.getLoopStore().getCurrent(), loop);
    EXPECT_EQ (processor.getLoopStore().getHistoryEntry (processor.getLoopStore().getHistorySize() - 1), loop);
    EXPECT_EQ (processor.getLoopPlayback().getInstalledLoop(), loop);
}
