// References the product's costs are read against, each next to the product's
// own figure in one run: the same work done the plainest way, built with the
// same JUCE and the same flags.
//
//   generation  BM_GenerateDensestLoop   vs  BM_Reference_WriteEvents_* (the same
//               number of events written into a pre-sized array, or appended to a
//               MidiMessageSequence: the floor for handing a loop over as one);
//               BM_GenerateDensestLoop_AsSequence adds building the sequence a
//               view or an export asks for
//   block       BM_Block_Zelvanto3_PlayingDensestLoop  vs  BM_Reference_Block_PlayingDensestLoop
//               (a bare processor that replays the same loop from a flat array)
//   creation    BM_Create_Zelvanto3_*    vs  BM_Create_Reference_* (a bare processor
//               with the same 116 parameters); _10000Presets with that many user
//               presets, _LinkToTheRoot with a link to "/" among them, each while
//               a first instance of its own kind lives on, as in a session. The
//               first instance itself: BM_CreateInFreshProcess_* (FreshProcessBench.cpp)
//   restore     BM_Restore_Zelvanto3     vs  BM_Restore_Reference (the same chunk
//               read by a bare processor with the same parameters)

#include <benchmark/benchmark.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "BareParameterProcessor.h"
#include "BenchSupport.h"
#include "DenseProcessor.h"
#include "tests/PassThroughProcessor.h"

namespace
{
    /** The events of the loop BM_GenerateDensestLoop makes (its "events"
        counter), drawn once in the same way. */
    int densestLoopEvents()
    {
        static const int events = [] { return (int) DenseProcessor().generateLoop().getNumEvents(); }();
        return events;
    }

    struct RawEvent
    {
        int tick;
        juce::uint8 bytes[3];
    };

    void BM_Reference_WriteEvents_MidiMessages (benchmark::State& state)
    {
        const auto count = densestLoopEvents();
        std::vector<std::pair<double, juce::MidiMessage>> events;
        events.reserve ((size_t) count);

        for (auto _ : state)
        {
            events.clear();
            for (int i = 0; i < count; ++i)
                events.emplace_back ((double) (i * 3), juce::MidiMessage (0x90, i & 0x7f, 100));
            benchmark::DoNotOptimize (events.data());
        }

        state.counters["events"] = count;
    }

    void BM_Reference_WriteEvents_Raw (benchmark::State& state)
    {
        const auto count = densestLoopEvents();
        std::vector<RawEvent> events;
        events.reserve ((size_t) count);

        for (auto _ : state)
        {
            events.clear();
            for (int i = 0; i < count; ++i)
                events.push_back ({ i * 3, { 0x90, (juce::uint8) (i & 0x7f), 100 } });
            benchmark::DoNotOptimize (events.data());
        }

        state.counters["events"] = count;
    }

    /** The floor for any loop handed over as a juce::MidiMessageSequence: the same
        number of events appended in time order (each one allocation, no search)
        and the sequence freed again. */
    void BM_Reference_WriteEvents_Sequence (benchmark::State& state)
    {
        const auto count = densestLoopEvents();

        for (auto _ : state)
        {
            juce::MidiMessageSequence sequence;
            for (int i = 0; i < count; ++i)
                sequence.addEvent (juce::MidiMessage (0x90, i & 0x7f, 100, (double) (i * 3)));
            benchmark::DoNotOptimize (sequence.getEventPointer (0));
        }

        state.counters["events"] = count;
    }

    /** Replays a loop from a flat array by one index scan: the least a player of
        the same MIDI traffic does. */
    class ReplayingProcessor  : public PassThroughProcessor
    {
    public:
        explicit ReplayingProcessor (const FlatLoop& loop, double loopTicksToUse)
            : loopTicks (loopTicksToUse)
        {
            for (auto& e : loop)
                events.push_back ({ e.tick, { e.bytes[0], e.bytes[1], e.bytes[2] } });
        }

        void prepareToPlay (double rate, int) override   { sampleRate = rate; }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            const auto position = getPlayHead()->getPosition();
            const auto ppq = position->getPpqPosition().orFallback (0.0);
            const auto bpm = position->getBpm().orFallback (120.0);
            const auto numSamples = buffer.getNumSamples();
            const auto ticksPerSample = bpm / 60.0 * MusicalTime::ticksPerQuarterNote / sampleRate;
            const auto start = std::fmod (ppq * MusicalTime::ticksPerQuarterNote, loopTicks);
            const auto end = start + ticksPerSample * numSamples;

            emit (midi, start, juce::jmin (end, loopTicks), start, ticksPerSample, numSamples);
            if (end > loopTicks)
                emit (midi, 0.0, end - loopTicks, start - loopTicks, ticksPerSample, numSamples);
        }

    private:
        void emit (juce::MidiBuffer& midi, double from, double to, double blockStart, double ticksPerSample, int numSamples)
        {
            auto i = std::lower_bound (events.begin(), events.end(), from,
                                       [] (const RawEvent& e, double t) { return e.tick < t; });

            for (; i != events.end() && i->tick < to; ++i)
                midi.addEvent (i->bytes, 3, juce::jlimit (0, numSamples - 1, (int) ((i->tick - blockStart) / ticksPerSample)));
        }

    private:
        std::vector<RawEvent> events;
        double loopTicks, sampleRate = 48000.0;
    };

    void BM_Reference_Block_PlayingDensestLoop (benchmark::State& state)
    {
        FlatLoop loop;

        {
            DenseProcessor source;
            loop = source.generateLoop();
        }

        ReplayingProcessor processor (loop, 128.0 * MusicalTime::ticksPerQuarterNote);
        prepareAndRunRollingBlocks (state, processor, 1 << 16);
    }

    void BM_Create_Reference (benchmark::State& state)
    {
        BenchFolders folders;

        for (auto _ : state)
        {
            BareParameterProcessor processor;
            benchmark::DoNotOptimize (&processor);
        }
    }

    template <Zelvanto3AudioProcessor::Flavour flavour>
    void BM_Create_Zelvanto3 (benchmark::State& state)
    {
        BenchFolders folders;

        for (auto _ : state)
        {
            Zelvanto3AudioProcessor processor (flavour);
            benchmark::DoNotOptimize (&processor);
        }
    }

    /** An instrument instance of ours, or the bare processor, on the heap. */
    template <typename Processor>
    std::unique_ptr<Processor> makeBenchProcessor()
    {
        if constexpr (std::is_same_v<Processor, Zelvanto3AudioProcessor>)
            return std::make_unique<Processor> (Zelvanto3AudioProcessor::Flavour::instrument);
        else
            return std::make_unique<Processor>();
    }

    /** Creation while a first instance of the same kind, with the same
        folders, lives on: what every further instance of a session costs (a
        host opening a project creates its instances one after another, and
        the first stays). The crash handler and the preset list are then in
        place already, as they are in a session; BM_Create_Zelvanto3_* create
        with no other instance. */
    template <typename Processor, typename Prepare>
    void createAfterAFirstInstance (benchmark::State& state, Prepare&& prepare)
    {
        BenchFolders folders;
        prepare (folders);

        // Folders that changed a moment ago are looked at again by each
        // instance until they have settled.
        juce::Thread::sleep (200);

        const auto first = makeBenchProcessor<Processor>();
        state.counters["programs"] = first->getNumPrograms();

        for (auto _ : state)
        {
            const auto processor = makeBenchProcessor<Processor>();
            benchmark::DoNotOptimize (processor.get());
        }
    }

    const auto withUserPresets = [] (const BenchFolders& f) { f.addUserPresets (10000); };
    const auto withLinkToTheRoot = [] (const BenchFolders& f) { f.addLinkToTheRoot(); };

    void BM_Create_Reference_10000Presets (benchmark::State& state)
    {
        createAfterAFirstInstance<BareParameterProcessor> (state, withUserPresets);
    }

    void BM_Create_Zelvanto3_10000Presets (benchmark::State& state)
    {
        createAfterAFirstInstance<Zelvanto3AudioProcessor> (state, withUserPresets);
    }

    void BM_Create_Reference_LinkToTheRoot (benchmark::State& state)
    {
        createAfterAFirstInstance<BareParameterProcessor> (state, withLinkToTheRoot);
    }

    void BM_Create_Zelvanto3_LinkToTheRoot (benchmark::State& state)
    {
        createAfterAFirstInstance<Zelvanto3AudioProcessor> (state, withLinkToTheRoot);
    }

    juce::MemoryBlock savedState()
    {
        Zelvanto3AudioProcessor source (Zelvanto3AudioProcessor::Flavour::midiEffect);
        juce::MemoryBlock block;
        source.getStateInformation (block);
        return block;
    }

    void BM_Restore_Reference (benchmark::State& state)
    {
        BenchFolders folders;
        const auto block = savedState();
        BareParameterProcessor processor;

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    void BM_Restore_Zelvanto3 (benchmark::State& state)
    {
        BenchFolders folders;
        const auto block = savedState();
        Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());
    }
}

BENCHMARK (BM_Reference_WriteEvents_MidiMessages)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Reference_WriteEvents_Raw)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Reference_WriteEvents_Sequence)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Reference_Block_PlayingDensestLoop)->Arg (64)->Arg (512);
BENCHMARK (BM_Create_Reference)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Create_Zelvanto3<Zelvanto3AudioProcessor::Flavour::midiEffect>)->Name ("BM_Create_Zelvanto3_MidiEffect")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Create_Zelvanto3<Zelvanto3AudioProcessor::Flavour::instrument>)->Name ("BM_Create_Zelvanto3_Instrument")->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Create_Reference_10000Presets)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Create_Zelvanto3_10000Presets)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Create_Reference_LinkToTheRoot)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Create_Zelvanto3_LinkToTheRoot)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Restore_Reference)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Restore_Zelvanto3)->Unit (benchmark::kMicrosecond);
