// Host state chunks: whatever bytes a host hands to setStateInformation.
//
// One processor of each flavour lives for the whole run, as in a host that
// restores project after project into the same instance while its transport
// runs. After every input:
//   - a refused chunk says so in the log and leaves the saved state byte for
//     byte as it was;
//   - an accepted chunk saves as a chunk that is itself accepted and means the
//     same, and from then on saving and restoring changes no byte;
//   - the restored state plays: the MIDI that comes out is well formed, and a
//     stopped transport leaves no note sounding.

#include "FuzzSupport.h"
#include "core/state/UntrustedInput.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

#include <utility>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    // A host's usual block at a quick tempo: about a tenth of a quarter note per block.
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 1024;
    constexpr double bpm = 240.0;

    class RollingPlayHead  : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override   { return info; }

        void moveTo (juce::int64 samples, bool playing)
        {
            info = {};
            const auto ppq = (double) samples / sampleRate * bpm / 60.0;
            info.setBpm (bpm);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (samples);
            info.setTimeInSeconds ((double) samples / sampleRate);
            info.setPpqPosition (ppq);
            info.setPpqPositionOfLastBarStart (std::floor (ppq / 4.0) * 4.0);
            info.setIsPlaying (playing);
        }

        PositionInfo info;
    };

    struct Instance
    {
        explicit Instance (Flavour f)  : processor (f)
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        juce::MemoryBlock save()
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            return block;
        }

        /** Renders blocks with the transport rolling, then one stopped block, and
            keeps count of the notes the output leaves sounding. */
        void play (int blocks)
        {
            // ZV3_FUZZ_SHOW_MIDI=1 prints what comes out, to see why a note hangs.
            static const bool showMidi = std::getenv ("ZV3_FUZZ_SHOW_MIDI") != nullptr;
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b <= blocks; ++b)
            {
                const bool rolling = b < blocks;
                playHead.moveTo (position, rolling);
                buffer.clear();
                midi.clear();
                processor.processBlock (buffer, midi);
                zv3fuzz::checkMidiBuffer (midi, blockSize, "malformed MIDI from a restored state");

                for (const auto metadata : midi)
                {
                    const auto m = metadata.getMessage();
                    if (showMidi)
                        std::fprintf (stderr, "%s block %d at %lld: %s @%d\n", processor.isMidiEffect() ? "effect" : "instrument", b, (long long) position,
                                      m.getDescription().toRawUTF8(), metadata.samplePosition);
                    if (m.isNoteOn())
                        sounding[m.getNoteNumber()] = true;
                    else if (m.isNoteOff())
                        sounding[m.getNoteNumber()] = false;
                }

                if (rolling)
                    position += blockSize;
            }

            for (int note = 0; note < 128; ++note)
                zv3fuzz::check (! sounding[note], "a note is left sounding after the transport stopped",
                                "note " + juce::String (note));
        }

        Zelvanto3AudioProcessor processor;
        RollingPlayHead playHead;
        juce::int64 position = 0;
        bool sounding[128] {};
    };

    juce::String chunkText (const juce::MemoryBlock& block)
    {
        if (block.getSize() <= 8)
            return "(" + juce::String ((int) block.getSize()) + " bytes)";

        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8);
    }

    /** Restores a chunk that must be accepted, and saves. */
    juce::MemoryBlock restoreAndSave (Instance& instance, const juce::MemoryBlock& chunk)
    {
        auto& environment = zv3fuzz::Environment::get();
        instance.processor.getLoopGenerator().waitUntilIdle (60000);
        environment.captureLog();
        instance.processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        zv3fuzz::check (environment.log.contains ("Plugin state restored"), "a saved state was refused",
                        environment.log.all() + "\n---\n" + chunkText (chunk));
        return instance.save();
    }

    /** The same attributes and elements, in any order of attributes. */
    bool sameState (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
    {
        juce::String problem;
        const auto xmlA = UntrustedInput::parseXml (chunkText (a), problem);
        const auto xmlB = UntrustedInput::parseXml (chunkText (b), problem);
        return xmlA != nullptr && xmlB != nullptr && xmlA->isEquivalentTo (xmlB.get(), true);
    }

    void restoreOne (Instance& instance, const uint8_t* data, size_t size)
    {
        auto& environment = zv3fuzz::Environment::get();
        auto& processor = instance.processor;

        // A generation a previous input started would hand its loop over later and
        // make the outcome depend on timing.
        processor.getLoopGenerator().waitUntilIdle (60000);
        environment.pumpMessages();
        environment.captureLog();

        const auto before = instance.save();
        processor.setStateInformation (data, (int) juce::jmin (size, (size_t) std::numeric_limits<int>::max()));
        const auto after = instance.save();

        const auto refused = environment.log.contains ("ERROR: The saved state was not restored");
        const auto restored = environment.log.contains ("Plugin state restored");

        zv3fuzz::check (refused != restored, "a restore neither said it was refused nor that it succeeded",
                        environment.log.all());

        if (refused)
        {
            zv3fuzz::check (after == before, "a refused chunk changed the state",
                            chunkText (before) + "\n---\n" + chunkText (after));
            return;
        }

        // What was accepted saves as a chunk that is accepted again and means the
        // same; from then on saving and restoring changes no byte. (The first
        // round may still move an attribute: a chunk without "version" gets it
        // after "preset.name".)
        const auto again = restoreAndSave (instance, after);
        zv3fuzz::check (sameState (again, after), "saving a restored state again gave another state",
                        chunkText (after) + "\n---\n" + chunkText (again));

        const auto third = restoreAndSave (instance, again);
        zv3fuzz::check (third == again, "saving a restored state again gave other bytes",
                        chunkText (again) + "\n---\n" + chunkText (third));

        zv3fuzz::checkSequence (processor.getLoopStore().getCurrent()->toSequence(), "malformed restored loop");
        processor.getLoopGenerator().waitUntilIdle (60000);
        instance.play (48);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zv3fuzz::Environment::get();
    static auto& midiEffect = *new Instance (Flavour::midiEffect);
    static auto& instrument = *new Instance (Flavour::instrument);

    restoreOne (midiEffect, data, size);
    restoreOne (instrument, data, size);
    return 0;
}
