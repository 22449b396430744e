// Generation time of the densest loop, and the block cost of playing it, next to
// the empty block of ProcessorBench.cpp (the floor).

#include <benchmark/benchmark.h>

#include "core/audio/LoopPlayback.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "BenchSupport.h"
#include "DenseProcessor.h"

namespace
{
    /** The densest loop as the generation thread makes it: drawn, ordered and
        written once into the flat loop that is handed over and played. Each
        round draws the same loop (DenseProcessor::generateLoop): its lanes
        start where they stood before the first round. */
    void BM_GenerateDensestLoop (benchmark::State& state)
    {
        DenseProcessor dense;
        std::size_t events = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            dense.restartLanes();
            RandomSource random (DenseProcessor::seed);
            state.ResumeTiming();

            auto loop = dense.processor->getLoopGenerator().generateLoop (random);
            events = (std::size_t) loop.getNumEvents();
            benchmark::DoNotOptimize (loop.begin());
        }

        state.counters["events"] = (double) events;
    }

    /** The same loop built as a juce::MidiMessageSequence as well, as a view or
        an export that needs one does: the cost of one allocation per event. */
    void BM_GenerateDensestLoop_AsSequence (benchmark::State& state)
    {
        DenseProcessor dense;
        std::size_t events = 0;

        for (auto _ : state)
        {
            state.PauseTiming();
            dense.restartLanes();
            RandomSource random (DenseProcessor::seed);
            state.ResumeTiming();

            auto sequence = dense.processor->getLoopGenerator().generateLoop (random).toSequence();
            events = (std::size_t) sequence.getNumEvents();
            benchmark::DoNotOptimize (sequence.getEventPointer (0));
        }

        state.counters["events"] = (double) events;
    }

    void BM_Block_Zelvanto3_PlayingDensestLoop (benchmark::State& state)
    {
        DenseProcessor dense;
        auto& processor = *dense.processor;
        processor.setMidiClip (FlatLoop::share (dense.generateLoop()), true);
        prepareAndRunRollingBlocks (state, processor, 1 << 16);
    }

    /** The worst block of a loop from outside far denser than any generation,
        set as a restore or a dropped file sets it (cut to its length's limit),
        128 beats long: each measured block starts the transport at the same
        place, with everything due there. The pattern: a note-on, a
        controller, the previous note's note-off and a pitch bend, over and over.
        `atOneTick`: every event at tick 0, played from the start; otherwise
        spread evenly over the loop, played from its 20th beat. */
    void runWorstBlockOfRestoredLoop (benchmark::State& state, int count, bool atOneTick)
    {
        DenseProcessor dense;
        auto& processor = *dense.processor;
        constexpr double loopTicks = 128.0 * 960.0;

        juce::MidiMessageSequence sequence;
        for (int i = 0; i < count; ++i)
        {
            const auto tick = atOneTick ? 0.0 : std::floor ((double) i * loopTicks / (double) count);
            const auto note = 32 + (i / 4) % 64;
            switch (i % 4)
            {
                case 0:  sequence.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), tick); break;
                case 1:  sequence.addEvent (juce::MidiMessage::controllerEvent (1, 1, (i / 4) % 128), tick); break;
                case 2:  sequence.addEvent (juce::MidiMessage::noteOff (1, i < 4 ? note : 32 + (i / 4 - 1) % 64), tick); break;
                default: sequence.addEvent (juce::MidiMessage::pitchWheel (1, (i / 4) % 16384), tick); break;
            }
        }
        processor.setMidiClip (sequence, true);

        const auto blockSize = (int) state.range (0);
        constexpr double sampleRate = 48000.0;
        RollingPlayHead playHead;
        playHead.advance (atOneTick ? 0 : (int) (20.0 * 0.5 * sampleRate), sampleRate);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) MidiBlockOutput::capacity * 16);
        int written = 0;

        for (auto _ : state)
        {
            // A stopped block between, not timed: it ends the notes and forgets
            // where playback stood, so the next block starts afresh at the same place.
            state.PauseTiming();
            playHead.info.setIsPlaying (false);
            midi.clear();
            processor.processBlock (audio, midi);
            playHead.info.setIsPlaying (true);
            midi.clear();
            state.ResumeTiming();

            processor.processBlock (audio, midi);
            written = midi.getNumEvents();
        }

        state.counters["events_per_block"] = (double) written;
        state.counters["loop_events"] = (double) processor.getLoopPlayback().getInstalledLoop()->getNumEvents();
        processor.setPlayHead (nullptr);
    }

    void BM_Block_Zelvanto3_WorstBlockOfAMillionEventLoop (benchmark::State& state)
    {
        runWorstBlockOfRestoredLoop (state, 1000000, false);
    }

    void BM_Block_Zelvanto3_WorstBlockOfAHundredThousandEventsAtOneTick (benchmark::State& state)
    {
        runWorstBlockOfRestoredLoop (state, 100000, true);
    }

    /** The first block of a loop with state.range(0) controller messages at tick
        0, as a restored state may hold: the worst block such a loop has, since
        it is the one with everything due. Each round starts the loop afresh. */
    void BM_Block_LoopPlayback_EventsAtTickZero (benchmark::State& state)
    {
        FlatLoop::Events events;
        for (int c = 0; c < (int) state.range (0); ++c)
            events.push_back ({ 0, { (juce::uint8) (0xb0 | (c % 16)), (juce::uint8) ((c / 16) % 120), (juce::uint8) (c % 128) } });

        LoopPlayback playback;
        playback.sampleRate = 48000.0;
        playback.install (FlatLoop::share (FlatLoop (std::move (events))));

        juce::MidiBuffer midi;
        midi.ensureSize ((size_t) MidiBlockOutput::capacity * 9);
        juce::Array<int> sounding;
        int written = 0;

        for (auto _ : state)
        {
            midi.clear();
            playback.takeSoundingNotes (sounding);
            playback.renderBlock (midi, 512, 120.0, 0.0, true, 4.0);
            written = midi.getNumEvents();
            benchmark::DoNotOptimize (midi.data.begin());
        }

        state.counters["written"] = (double) written;
    }
}

BENCHMARK (BM_GenerateDensestLoop)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_GenerateDensestLoop_AsSequence)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Block_Zelvanto3_PlayingDensestLoop)->Arg (64)->Arg (512);
BENCHMARK (BM_Block_Zelvanto3_WorstBlockOfAMillionEventLoop)->Arg (512);
BENCHMARK (BM_Block_Zelvanto3_WorstBlockOfAHundredThousandEventsAtOneTick)->Arg (512);
BENCHMARK (BM_Block_LoopPlayback_EventsAtTickZero)->Arg (10000)->Arg (100000)->Unit (benchmark::kMicrosecond);
