// Writes the seed corpora of the fuzz targets: real inputs made by the product
// itself (host chunks the processor saves in various states, presets it saves,
// settings files the settings code writes, loop, chord and weight texts it
// keeps), plus the damaged variants the tests name. Run by hand after a change of
// the formats; its output is committed under tests/fuzz/corpus/.
//
//     zv3_fuzz_seeds [corpus folder]     (default: the source tree's tests/fuzz/corpus)

#include "FuzzSupport.h"
#include "core/platform/DataFolders.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/CurveFiles.h"
#include "editors/EnvelopeWrapper.h"
#include "engine/ChordData.h"
#include "engine/SequenceText.h"

#include <iostream>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    // Root folder of the written corpora, set once by main before any writer runs; each target
    // gets a subfolder under it named after the target, such as "StateChunk" or "PresetFile".
    juce::File corpus;

    // Creates the target's subfolder on demand and replaces any file already there under that
    // name, so running again overwrites the earlier seeds; each written path and byte count is
    // printed.
    void write (const juce::String& target, const juce::String& name, const void* data, size_t size)
    {
        auto file = corpus.getChildFile (target).getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);
        std::cout << file.getFullPathName() << " (" << size << " bytes)" << std::endl;
    }

    void writeText (const juce::String& target, const juce::String& name, const juce::String& text)
    {
        // Writes the UTF-8 bytes without a terminating zero; the size is counted in bytes, not
        // characters, so "é" counts as 2.
        write (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    juce::MemoryBlock save (Zelvanto3AudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    juce::String textOf (const juce::MemoryBlock& chunk)
    {
        // Reads the text of a chunk in the layout that chunk() builds: it skips the 8 header bytes
        // (two 4-byte ints) and leaves off the trailing zero byte, 9 bytes in all, so a 100-byte
        // chunk gives 91 bytes of text.
        return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 9);
    }

    /** A chunk in the host layout around any text, with the length field given. */
    juce::MemoryBlock chunk (const juce::String& text, juce::int64 declaredLength = -1)
    {
        juce::MemoryBlock block;
        // The stream writes into block, starting at its beginning rather than appending.
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        // Without a declared length the field holds the true byte count; a given value lets a
        // variant claim more bytes than follow, or none, and the cast keeps only what fits in an
        // int.
        out.writeInt ((int) (declaredLength < 0 ? (juce::int64) text.getNumBytesAsUTF8() : declaredLength));
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        // The trailing zero that textOf leaves off.
        out.writeByte (0);
        // Flushing sets the block's size to exactly what was written before it is returned.
        out.flush();
        return block;
    }

    void writeChunk (const juce::String& name, const juce::MemoryBlock& block)
    {
        write ("StateChunk", name + ".chunk", block.getData(), block.getSize());
    }

    void set (Zelvanto3AudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        // The value is given in the parameter's own units (77 for "l.c", for example), and
        // convertTo0to1 turns it into the normalised value that setValueNotifyingHost expects.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A loop as the generation thread would make it from the current tables. */
    juce::MidiMessageSequence generate (Zelvanto3AudioProcessor& p, unsigned int seed)
    {
        // A fixed seed makes each generated loop the same on every run, so the committed seeds
        // change only when the formats or the generator do.
        RandomSource random (seed);
        return p.getLoopGenerator().generateLoop (random).toSequence();
    }

    //==============================================================================
    void writeStateChunks()
    {
        Zelvanto3AudioProcessor p (Flavour::midiEffect);
        const auto initChunk = save (p);
        writeChunk ("init-midi-effect", initChunk);

        // Every factory preset, with a loop generated from it.
        for (const auto& preset : p.getPresetManager().getPresetList())
        {
            p.getPresetManager().loadPreset (preset.index);
            // The seed 1000 plus the preset index gives each preset its own but repeatable loop.
            p.setMidiClip (generate (p, 1000u + (unsigned) preset.index), true);
            // The name comes from the preset's file name with spaces as hyphens and in lower case,
            // so "Init.zv3pre" becomes "preset-init.chunk".
            writeChunk ("preset-" + preset.file.getFileNameWithoutExtension().replaceCharacter (' ', '-').toLowerCase(),
                        save (p));
        }

        // Edits of parameters and of state properties.
        p.getPresetManager().loadPreset (0);
        // The edits start from preset 0, so this seed does not depend on the last preset loaded in
        // the loop above.
        set (p, "key", 5.0f);
        set (p, "l.c", 77.0f);
        set (p, "looplength", 8.0f);
        set (p, "cc.3.c", 12.0f);
        // These properties go straight into the state tree as text, the form in which the state
        // keeps weight lists, clips, chords and the chord list.
        p.getValueTreeState().state.setProperty ("cc.1.w", "[1, 2, 3, 200, 0]", nullptr);
        p.getValueTreeState().state.setProperty ("clip.3", "NOn:60:100:0|NOff:60:480|CC:16:5:240|P:9000:100", nullptr);
        p.getValueTreeState().state.setProperty ("chord.7", "0|0|127|0|0|0|0|127|0|0|0|127|381|1920", nullptr);
        p.getValueTreeState().state.setProperty ("crds", "0,7", nullptr);
        p.setMidiClip (generate (p, 7u), true);
        writeChunk ("edited", save (p));

        // Other time signatures.
        p.getValueTreeState().state.setProperty ("nume", 3, nullptr);
        p.getValueTreeState().state.setProperty ("deno", 4, nullptr);
        writeChunk ("three-four", save (p));
        p.getValueTreeState().state.setProperty ("nume", 7, nullptr);
        p.getValueTreeState().state.setProperty ("deno", 8, nullptr);
        writeChunk ("seven-eight", save (p));

        Zelvanto3AudioProcessor instrument (Flavour::instrument);
        writeChunk ("init-instrument", save (instrument));

        // Variants a host or an older version may hand over.
        const auto good = textOf (initChunk);
        // Puts an attribute right after the root element's name, on its first occurrence only.
        const auto withAttribute = [&good] (const juce::String& attribute)
        {
            return good.replaceFirstOccurrenceOf ("<PluginTree ", "<PluginTree " + attribute + " ");
        };

        // Each replace only changes the text when the saved chunk holds exactly that string;
        // otherwise the variant equals the good chunk.
        writeChunk ("older-version", chunk (good.replace ("version=\"3.0.5\"", "version=\"3.0.2\"")));
        writeChunk ("without-version", chunk (good.replace ("version=\"3.0.5\"", "")));
        writeChunk ("with-plugin-blob", chunk (withAttribute ("plugin=\"amsynth\" pluginblob=\"4.AAAAAA\"")));
        // The length field claims 1000 bytes more than the chunk holds.
        writeChunk ("length-beyond-data", chunk (good, good.getNumBytesAsUTF8() + 1000));
        writeChunk ("root-in-lower-case", chunk (good.replace ("<PluginTree ", "<plugintree ")
                                                     .replace ("</PluginTree>", "</plugintree>")));
        writeChunk ("zero-time-signature", chunk (good.replace ("nume=\"4\"", "nume=\"0\"")
                                                      .replace ("deno=\"4\"", "deno=\"0\"")));

        // Only the 8 header bytes of a real chunk, with no text after them.
        writeChunk ("damaged-eight-bytes", juce::MemoryBlock (initChunk.getData(), 8));
        // A copy of the real chunk whose first byte, part of the magic number, is overwritten.
        writeChunk ("damaged-wrong-magic", [&] { auto b = initChunk; static_cast<char*> (b.getData())[0] = 'X'; return b; }());
        writeChunk ("damaged-zero-length", chunk (good, 0));
        writeChunk ("damaged-not-xml", chunk ("this is no state at all"));
        writeChunk ("damaged-wrong-root", chunk ("<SomethingElse a=\"1\"/>"));
        // Half of the text, counted in characters, so the closing tags are gone.
        writeChunk ("damaged-cut-short", chunk (good.substring (0, good.length() / 2)));
        writeChunk ("damaged-huge-plugin-blob", chunk (withAttribute ("pluginblob=\"2000000000.ABCD\"")));
        writeChunk ("damaged-parameter-out-of-range", chunk (good.replace ("id=\"l.c\" value=\"0.0\"", "id=\"l.c\" value=\"1e30\"")));
        writeChunk ("damaged-entity", chunk ("<!DOCTYPE x [<!ENTITY e \"&e;\">]><PluginTree a=\"&e;\"/>"));
    }

    //==============================================================================
    void writePresetFiles()
    {
        // The environment copied the source tree's factory data here; the search also goes into
        // subfolders.
        const auto factory = DataFolders::getFactoryPresetFolder();

        for (const auto& entry : juce::RangedDirectoryIterator (factory, true, "*.zv3pre"))
        {
            juce::MemoryBlock data;
            entry.getFile().loadFileAsData (data);
            write ("PresetFile", "factory-" + entry.getFile().getFileNameWithoutExtension().replaceCharacter (' ', '-').toLowerCase()
                                     + ".zv3pre", data.getData(), data.getSize());
        }

        // User presets as the preset manager saves them.
        Zelvanto3AudioProcessor p (Flavour::midiEffect);
        set (p, "key", 3.0f);
        set (p, "l.c", 50.0f);
        p.getValueTreeState().state.setProperty ("chord.2", "0|0|127|0|0|0|0|127|0|0|0|127|381|960", nullptr);
        p.getValueTreeState().state.setProperty ("crds", "0,2", nullptr);
        p.setMidiClip (generate (p, 3u), true);
        p.getPresetManager().authorName = "Fuzz Seed";
        // Saving writes into the user preset folder of the temporary environment, where the file
        // is read back below.
        p.getPresetManager().savePreset ("User Saved", "A preset saved by the preset manager");

        juce::MemoryBlock data;
        const auto saved = DataFolders::getUserPresetFolder().getChildFile ("User Saved.zv3pre");
        saved.loadFileAsData (data);
        write ("PresetFile", "user-saved.zv3pre", data.getData(), data.getSize());

        // The saved file as text is the base for the variants that follow.
        const auto text = saved.loadFileAsString();
        writeText ("PresetFile", "older-version.zv3pre", text.replace ("version=\"3.0.5\"", "version=\"3.0.3\""));
        writeText ("PresetFile", "damaged-cut-short.zv3pre", text.substring (0, text.length() / 2));
        writeText ("PresetFile", "damaged-wrong-root.zv3pre", "<Other presetname=\"x\"/>");
        writeText ("PresetFile", "damaged-declaration.zv3pre", "<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><PluginTree a=\"&e;\"/>");
    }

    //==============================================================================
    void writeSettingsFiles()
    {
        // What the plug-in keeps: the known instruments, the window and folders.
        juce::KnownPluginList known;
        // A known plug-in described by hand, so the list has one entry and one blacklisted file to
        // store.
        juce::PluginDescription synth;
        synth.name = "amsynth";
        synth.pluginFormatName = "VST";
        synth.category = "Synth";
        synth.manufacturerName = "Nick Dowell";
        synth.version = "1.13.2";
        synth.fileOrIdentifier = "/usr/lib/vst/amsynth_vst.so";
        synth.uniqueId = 0x616d7379;
        synth.isInstrument = true;
        synth.numInputChannels = 0;
        synth.numOutputChannels = 2;
        known.addType (synth);
        known.addToBlacklist ("/usr/lib/vst/broken.so");
        // Stored as one line of XML under the key "pluginList", the same way for each storage
        // format below.
        const auto listText = known.createXml()->toString (juce::XmlElement::TextFormat().singleLine());

        auto writeWith = [&] (const juce::String& name, juce::PropertiesFile::StorageFormat format)
        {
            // Starts from the options the settings code uses, changing only the storage format.
            auto options = SettingsFile::getOptions();
            options.storageFormat = format;
            const auto file = juce::File::createTempFile ("settings");

            {
                // The properties object lives in its own block, so it is gone before the temporary
                // file is read.
                juce::PropertiesFile settings (file, options);
                settings.setValue ("pluginList", listText);
                settings.setValue ("userDefinedPluginLocation", "/home/someone/vst");
                settings.setValue ("forceCollapse", true);
                settings.setValue ("windowWidth", 1024);
                settings.saveIfNeeded();
            }

            juce::MemoryBlock data;
            file.loadFileAsData (data);
            // The temporary file is removed once its bytes are read; only the copy in the corpus
            // stays.
            file.deleteFile();
            write ("SettingsFile", name, data.getData(), data.getSize());
        };

        writeWith ("settings.xml", juce::PropertiesFile::storeAsXML);
        writeWith ("settings-binary", juce::PropertiesFile::storeAsBinary);
        writeWith ("settings-compressed", juce::PropertiesFile::storeAsCompressedBinary);
        writeText ("SettingsFile", "empty-properties.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES/>\n");
        writeText ("SettingsFile", "damaged-cut-short.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"a\" val");
    }

    //==============================================================================
    void writeTexts()
    {
        // A fresh processor, so the texts depend only on each preset loaded and not on the edits
        // made above.
        Zelvanto3AudioProcessor p (Flavour::midiEffect);

        for (const auto& preset : p.getPresetManager().getPresetList())
        {
            p.getPresetManager().loadPreset (preset.index);
            const auto stem = preset.file.getFileNameWithoutExtension().replaceCharacter (' ', '-').toLowerCase();
            writeText ("SequenceText", stem + ".txt", sequenceToString (generate (p, 42u + (unsigned) preset.index)));

            const auto& state = p.getValueTreeState().state;
            // Each state property of a loaded preset whose name starts with "chord." becomes a
            // chord text and each ending in ".w" becomes a weight text, named after the preset and
            // the key.
            for (int i = 0; i < state.getNumProperties(); ++i)
            {
                const auto key = state.getPropertyName (i).toString();
                if (key.startsWith ("chord."))
                    writeText ("ChordText", stem + "-" + key + ".txt", state[state.getPropertyName (i)].toString());
                else if (key.endsWith (".w"))
                    writeText ("JsonWeights", stem + "-" + key + ".json", state[state.getPropertyName (i)].toString());
            }
        }

        // Hand-written texts beside the generated ones: every kind of item with empty items at the
        // end, notes out of time order, and broken fields.
        writeText ("SequenceText", "every-kind.txt", "NOn:60:100:0|NOff:60:480|CC:16:5:240|P:9000:100||");
        writeText ("SequenceText", "out-of-order.txt", "NOn:64:90:960|NOff:64:1900|NOn:60:100:0|NOff:60:480");
        writeText ("SequenceText", "damaged.txt", "NOn:999:300:-5|NOff:x|CC:1|P:-99999:1e40|Q:1:2:3");

        // The text of a default-constructed chord.
        writeText ("ChordText", "default.txt", ChordData().toString());
        writeText ("ChordText", "short.txt", "127|0|127");
        writeText ("ChordText", "damaged.txt", "300|-1|x||99999999999|0|0|0|0|0|0|0|7|-960");

        writeText ("JsonWeights", "ramp.json", "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]");
        writeText ("JsonWeights", "mixed.json", "[1.5, \"7\", true, null, {}, [], -3, 1e300, 123456789012345678901234]");
        writeText ("JsonWeights", "not-a-list.json", "{\"a\": [1, 2]}");
    }

    //==============================================================================
    void writeCurves()
    {
        // Only the curve folder itself is searched, not its subfolders.
        for (const auto& f : DataFolders::getFactoryCurveFolder().findChildFiles (juce::File::findFiles, false, CurveFiles::wildcard))
        {
            const auto stem = f.getFileNameWithoutExtension().replaceCharacter (' ', '-').toLowerCase();
            writeText ("CurveFile", "factory-" + stem + ".zv3curve", f.loadFileAsString());
        }

        juce::Array<juce::Point<double>> ramp;
        // The points include a third and a very small value, so the writers must format numbers
        // that have no short decimal form.
        for (auto p : { juce::Point<double> (0.0, 1.0), { 0.5, 0.25 }, { 1.0 / 3.0, 0.00001 }, { 1.0, 0.0 } })
            ramp.add (p);
        // The same points are written in both formats, the curve file's own and the envelope's
        // nodes text.
        writeText ("CurveFile", "written.zv3curve", CurveFiles::formatText (ramp));
        writeText ("CurveFile", "written-nodes.json", EnvelopeWrapper::formatNodesText (ramp));
    }
}

int main (int argc, char** argv)
{
    // The environment comes first: the temporary folders and the framework must exist before any
    // processor is made.
    auto& environment = zv3fuzz::Environment::get();
    // A folder argument is taken relative to the working directory; without one the seeds go into
    // the source tree.
    corpus = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                      : juce::File (ZV3_FUZZ_SOURCE_DIR).getChildFile ("tests/fuzz/corpus");

    // Log lines from the processors are kept in memory rather than in the error log.
    environment.captureLog();
    writeStateChunks();
    writePresetFiles();
    writeSettingsFiles();
    writeTexts();
    writeCurves();
    return 0;
}
