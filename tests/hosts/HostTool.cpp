// The real-host stage's helper, built from the product's own library:
//
//   state OUTDIR fx|instrument LOOPMODE LOOPBEATS [LOOPTEXT]
//       Makes a processor of that flavour, sets Loop Mode and Loop Length, makes
//       LOOPTEXT its loop and writes the state the way each host takes it:
//         OUTDIR/state.bin                 the plug-in's own state chunk
//         OUTDIR/lv2/zv3-host-test.lv2/    an LV2 preset bundle; also a jalv state folder
//         OUTDIR/vst-<id>                  an Ardour user preset file for the VST2
//         OUTDIR/vst3-chunk.b64            the VST3's state as an Ardour session keeps it
//
//   freestyle-probe [STATEFILE]
//       Plays Freestyle (or the state's mode) for four beats with the product's
//       own processor; exit 0 when notes came out, 3 when none did (Freestyle not
//       built yet).
//
//   check DUMPFILE loop|freestyle SAMPLERATE BPM BLOCKSIZE LOOPBEATS [LOOPTEXT] [--shift-beats X]
//       Checks a jack_midi_dump recording; see HostRecordingCheck. With
//       --shift-beats the expected loop is moved, which must make the check fail.

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "HostRecordingCheck.h"

#include <iostream>

namespace
{
    const juce::String presetLabel = "ZV3 host test";

    void setParameter (Zelvanto3AudioProcessor& processor, const juce::String& id, float value)
    {
        if (auto* p = processor.getValueTreeState().getParameter (id))
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        else
            std::cerr << "no parameter " << id << "\n";
    }

    bool write (const juce::File& file, const void* data, size_t size)
    {
        file.getParentDirectory().createDirectory();
        return file.replaceWithData (data, size);
    }

    bool write (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        return file.replaceWithText (text, false, false, "\n");
    }

    /** An LV2 preset bundle: lilv (jalv, Ardour) hands its state:state to the
        plug-in's state interface, which JUCE's wrapper reads as one string. */
    bool writeLv2Bundle (const juce::File& bundle, const juce::MemoryBlock& state)
    {
        const juce::String uri = ZV3_HOSTS_LV2_URI;
        const juce::String prefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                      "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                      "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                                      "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                      "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";

        const auto manifest = prefixes + "<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri
                              + "> ;\n\trdfs:seeAlso <state.ttl> .\n";

        const auto stateTtl = prefixes + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <" + uri + "> ;\n"
                              "\trdfs:label \"" + presetLabel + "\" ;\n"
                              "\tstate:state [\n\t\t<" + uri + ":StateString> \"" + state.toBase64Encoding()
                              + "\"\n\t] .\n\n"
                              // The wrapper's state key, described so that lv2_validate knows it.
                              "<" + uri + ":StateString>\n\ta rdf:Property ;\n"
                              "\trdfs:label \"plug-in state\" .\n";

        return write (bundle.getChildFile ("manifest.ttl"), manifest)
            && write (bundle.getChildFile ("state.ttl"), stateTtl);
    }

    /** Ardour's own preset file for a VST2 that keeps its state as a chunk. */
    bool writeArdourVst2Preset (const juce::File& folder, const juce::MemoryBlock& state)
    {
        const auto id = juce::String ((juce::int64) juce::ByteOrder::bigEndianInt (ZV3_HOSTS_VST2_ID));

        juce::XmlElement root ("VSTPresets");
        auto* preset = root.createNewChildElement ("ChunkPreset");
        preset->setAttribute ("uri", "VST:" + id + ":1");
        preset->setAttribute ("label", presetLabel);
        preset->addTextElement (juce::Base64::toBase64 (state.getData(), state.getSize()));

        return write (folder.getChildFile ("vst-" + id), root.toString());
    }

    /** The VST3's state the way Ardour keeps it in a session: base64 of a
        .vstpreset stream (header, the component state as "Comp", the chunk
        list). The class id is the component's, as JUCE's VST3 wrapper makes it
        from the manufacturer and plug-in codes; Ardour refuses another class. */
    bool writeVst3Chunk (const juce::File& file, const juce::MemoryBlock& state)
    {
        const auto classId = juce::String ("ABCDEF019182FAEB")
                             + juce::String::toHexString ((int) juce::ByteOrder::bigEndianInt (ZV3_HOSTS_MANUFACTURER_CODE)).paddedLeft ('0', 8)
                             + juce::String::toHexString ((int) juce::ByteOrder::bigEndianInt (ZV3_HOSTS_VST2_ID)).paddedLeft ('0', 8);

        constexpr juce::int64 headerSize = 48;
        juce::MemoryOutputStream out;
        out.write ("VST3", 4);
        out.writeInt (1);
        out.write (classId.toUpperCase().toRawUTF8(), 32);
        out.writeInt64 (headerSize + (juce::int64) state.getSize());
        out.write (state.getData(), state.getSize());
        out.write ("List", 4);
        out.writeInt (1);
        out.write ("Comp", 4);
        out.writeInt64 (headerSize);
        out.writeInt64 ((juce::int64) state.getSize());

        return write (file, juce::Base64::toBase64 (out.getData(), out.getDataSize()));
    }

    int makeState (const juce::StringArray& args)
    {
        if (args.size() < 4)
            return 2;

        const juce::File out (args[0]);
        const auto flavour = args[1] == "fx" ? Zelvanto3AudioProcessor::Flavour::midiEffect
                                             : Zelvanto3AudioProcessor::Flavour::instrument;

        Zelvanto3AudioProcessor processor (flavour);
        setParameter (processor, "loopMode", (float) args[2].getIntValue());
        setParameter (processor, "looplength", (float) args[3].getIntValue());

        if (args[4].isNotEmpty())
            processor.setMidiClip (sequenceFromString (args[4]), true);

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        const auto ok = out.createDirectory()
                     && write (out.getChildFile ("state.bin"), state.getData(), state.getSize())
                     && writeLv2Bundle (out.getChildFile ("lv2/zv3-host-test.lv2"), state)
                     && writeArdourVst2Preset (out, state)
                     && writeVst3Chunk (out.getChildFile ("vst3-chunk.b64"), state);

        std::cout << "state of " << state.getSize() << " bytes written to " << out.getFullPathName() << "\n";
        return ok ? 0 : 1;
    }

    /** A play head that stands at 0, then rolls from there at a fixed tempo,
        as the hosts do in the stage. */
    struct RollingPlayHead  : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setTimeSignature (TimeSignature { 4, 4 });
            info.setTimeInSamples (samples);
            info.setPpqPosition ((double) samples / 48000.0 * 2.0);
            info.setIsPlaying (rolling);
            return info;
        }

        juce::int64 samples = 0;
        bool rolling = false;
    };

    int probeFreestyle (const juce::StringArray& args)
    {
        Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
        RollingPlayHead playHead;
        processor.setPlayHead (&playHead);

        // Hosts restore a saved state before they start processing.
        if (args[0].isNotEmpty())
        {
            juce::MemoryBlock state;
            juce::File (args[0]).loadFileAsData (state);
            processor.setStateInformation (state.getData(), (int) state.getSize());
        }
        else
        {
            setParameter (processor, "loopMode", 1.0f);
        }

        processor.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> audio (0, 256);
        juce::MidiBuffer midi;
        int noteOns = 0;

        constexpr int stoppedBlocks = 20;
        for (int block = 0; block < stoppedBlocks + 4 * 24000 / 256; ++block)
        {
            playHead.rolling = block >= stoppedBlocks;
            midi.clear();
            processor.processBlock (audio, midi);
            for (const auto m : midi)
                noteOns += m.getMessage().isNoteOn() ? 1 : 0;
            if (playHead.rolling)
                playHead.samples += 256;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        processor.releaseResources();
        std::cout << noteOns << " note-ons in four beats of Freestyle\n";
        return noteOns > 0 ? 0 : 3;
    }

    int check (juce::StringArray args)
    {
        double shift = 0.0;
        const auto shiftAt = args.indexOf ("--shift-beats");
        if (shiftAt >= 0)
        {
            shift = args[shiftAt + 1].getDoubleValue();
            args.removeRange (shiftAt, 2);
        }

        if (args.size() < 6)
            return 2;

        const juce::File dump (args[0]);
        HostRecordingCheck::Settings settings;
        settings.sampleRate = args[2].getDoubleValue();
        settings.bpm = args[3].getDoubleValue();
        settings.blockSize = args[4].getIntValue();
        settings.loopBeats = args[5].getDoubleValue();

        HostRecordingCheck checker (HostRecordingCheck::parseDump (dump.loadFileAsString()), settings);
        bool passed;

        if (args[1] == "loop")
        {
            auto loop = sequenceFromString (args[6]);
            if (shift != 0.0)
            {
                // Moved round the loop, so the faulty expectation is still one loop long.
                const auto loopTicks = settings.loopBeats * 960.0;
                for (auto* holder : loop)
                    holder->message.setTimeStamp (std::fmod (holder->message.getTimeStamp() + shift * 960.0, loopTicks));
                loop.sort();
                std::cout << "expecting the loop shifted by " << shift << " beats\n";
            }
            passed = checker.checkLoop (loop);
        }
        else
        {
            passed = checker.checkFreestyle();
        }

        for (const auto& line : checker.getSummary())
            std::cout << "  " << line << "\n";
        for (const auto& line : checker.getProblems())
            std::cout << "  PROBLEM: " << line << "\n";

        return passed ? 0 : 1;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto command = args[0];
    args.remove (0);

    juce::ScopedJuceInitialiser_GUI juce;

    if (command == "state")
        return makeState (args);
    if (command == "freestyle-probe")
        return probeFreestyle (args);
    if (command == "check")
        return check (args);

    std::cerr << "usage: zv3_host_tool state|freestyle-probe|check ...\n";
    return 2;
}
