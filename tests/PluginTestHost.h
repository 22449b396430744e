#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <string>
#include <vector>
#include <dlfcn.h>

#include "SpawnedProcess.h"
#include "TestPlayHead.h"

// The paths of the built binaries come from zv3_host_tests' compile definitions:
// a test that loads them belongs in that executable (tests/CMakeLists.txt), which
// is built after the binaries.
#ifndef ZV3_TEST_LV2_BUNDLE
 #error "PluginTestHost.h is for the host-level tests of zv3_host_tests"
#endif

/** Loads the built plug-in binaries the way a host does, through JUCE's own
    hosting code, and drives them with a play head of the test's choosing.
*/
namespace PluginTestHost
{
    enum class Format { lv2, vst2, vst3 };

    inline const char* formatName (Format f)
    {
        switch (f)
        {
            case Format::lv2:  return "LV2";
            case Format::vst2: return "VST2";
            case Format::vst3: return "VST3";
        }
        return "";
    }

    inline juce::String binaryPath (Format f)
    {
        switch (f)
        {
            case Format::lv2:  return ZV3_TEST_LV2_BUNDLE;
            case Format::vst2: return ZV3_TEST_VST2_BINARY;
            case Format::vst3: return ZV3_TEST_VST3_BUNDLE;
        }
        return {};
    }

    inline std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format f)
    {
        switch (f)
        {
            case Format::lv2:  return std::make_unique<juce::LV2PluginFormat>();
            case Format::vst2: return std::make_unique<juce::VSTPluginFormat>();
            case Format::vst3: return std::make_unique<juce::VST3PluginFormat>();
        }
        return {};
    }

    /** The entry point of a built binary that a test has loaded: an address inside
        it, for counting only what that binary does (AllocationCounter). Null when
        the binary is not loaded. */
    /** The shared object of a built binary (inside its bundle for LV2 and VST3). */
    inline juce::File sharedObjectOf (Format f)
    {
        const juce::File path (binaryPath (f));
        return f == Format::vst2 ? path
             : f == Format::vst3 ? path.getChildFile ("Contents/x86_64-linux/Zelvanto 3.so")
                                 : path.getChildFile ("libZelvanto 3.so");
    }

    inline const void* entryPointOf (Format f)
    {
        const auto binary = sharedObjectOf (f);
        auto* handle = dlopen (binary.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
        if (handle == nullptr)
            return nullptr;

        const auto* entry = dlsym (handle, f == Format::vst2 ? "VSTPluginMain"
                                         : f == Format::vst3 ? "GetPluginFactory" : "lv2_descriptor");
        dlclose (handle);
        return entry;
    }

    /** Where, in a loaded built binary, the framework's own functions that
        lock in a block lie: the wrapper's block function, which holds the
        processor's callback lock around the processor's block, and those that
        tell listeners of a parameter change, the parameter's listener list
        (AudioProcessorParameter::sendValueChangedMessageToListeners) and the
        parameter tree's (AudioProcessorValueTreeState::ParameterAdapter::
        parameterValueChanged, also reached through a callback of the tree's
        own parameters). Read from the binary's symbol table with nm; empty
        when it cannot be. */
    struct FunctionRanges
    {
        std::vector<const void*> starts;
        std::vector<std::size_t> sizes;
    };

    inline FunctionRanges frameworkLockersOf (Format f)
    {
        FunctionRanges ranges;
        Dl_info info {};
        const auto* entry = entryPointOf (f);
        if (entry == nullptr || dladdr (entry, &info) == 0)
            return ranges;

        SpawnedProcess nm;
        if (! nm.start ({ "nm", "-C", "-S", "--defined-only", sharedObjectOf (f).getFullPathName() },
                        SpawnedProcess::Capture::standardOutput)
            || ! nm.finish (60000) || nm.exitCode() != 0)
            return ranges;

        const auto lines = juce::StringArray::fromLines (nm.output());
        for (const auto& line : lines)
        {
            // "<address> <size> <type> <name>"
            const auto name = line.fromFirstOccurrenceOf (" ", false, false)
                                  .fromFirstOccurrenceOf (" ", false, false)
                                  .fromFirstOccurrenceOf (" ", false, false);
            const auto adapter = juce::String ("juce::AudioProcessorValueTreeState::ParameterAdapter::");
            if (! name.startsWith ("void JuceVSTWrapper::internalProcessReplacing<float>(")
                 && ! name.startsWith ("void juce::JuceVST3Component::processAudio<float>(")
                 && ! name.startsWith ("juce::lv2_client::LV2PluginInstance::run(unsigned int)")
                 && ! name.startsWith ("juce::AudioProcessorParameter::sendValueChangedMessageToListeners(float)")
                 && ! name.startsWith (adapter + "parameterValueChanged(int, float)")
                 // The same, called by the tree's own parameters when their value changes.
                 && ! (name.contains (adapter + "ParameterAdapter(juce::RangedAudioParameter&)::{lambda()#1}")
                        && name.contains ("_M_invoke")))
                continue;

            const auto fields = juce::StringArray::fromTokens (line, " ", "");
            ranges.starts.push_back (static_cast<const char*> (info.dli_fbase) + fields[0].getHexValue64());
            ranges.sizes.push_back ((std::size_t) fields[1].getHexValue64());
        }
        return ranges;
    }

    /** Owns the format object for as long as instances made from it live. */
    struct Loader
    {
        explicit Loader (Format f) : format (f), pluginFormat (makeFormat (f)) {}

        juce::PluginDescription describe (juce::String& error)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            const auto path = binaryPath (format);

            if (format == Format::lv2)
            {
                // LV2 plug-ins are found by URI once their bundle's folder is searched;
                // other LV2 plug-ins installed on the machine are found too.
                const juce::File bundle (path);
                pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
                pluginFormat->findAllTypesForFile (found, ZV3_TEST_LV2_URI);
            }
            else
            {
                pluginFormat->findAllTypesForFile (found, path);
            }

            if (found.isEmpty())
            {
                error = "no plug-in found in " + path;
                return {};
            }

            return *found.getFirst();
        }

        std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize, juce::String& error)
        {
            const auto description = describe (error);
            if (error.isNotEmpty())
                return {};

            return pluginFormat->createInstanceFromDescription (description, sampleRate, blockSize, error);
        }

        Format format;
        std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    };

    /** An instance of the built binary as a host sets it up to play: the audio
        output on and the instrument's input off, as it ships (JUCE 7.0.5's VST3
        wrapper copies the channel map of an active input bus in every block, a
        known limitation listed in the README), the play head given, prepared.
        Null, with `error` said, when it could not be made. */
    inline std::unique_ptr<juce::AudioPluginInstance> createPrepared (Loader& loader, double sampleRate, int blockSize,
                                                                      juce::AudioPlayHead& playHead, juce::String& error)
    {
        auto instance = loader.create (sampleRate, blockSize, error);
        if (instance == nullptr)
            return instance;

        if (auto* output = instance->getBus (false, 0))
            output->enable();
        instance->setPlayHead (&playHead);
        instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

    /** Finds a hosted parameter by the name the host shows. */
    inline juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (64) == name)
                return p;
        return nullptr;
    }

    /** Sets a hosted parameter by the value it shows between `start` and `end`,
        as a host's automation does; a missing parameter fails the test. */
    inline void setPlain (juce::AudioPluginInstance& instance, const juce::String& name, float plain, float start, float end)
    {
        if (auto* p = findParameter (instance, name))
            p->setValue ((plain - start) / (end - start));
        else
            ADD_FAILURE() << "no parameter " << name;
    }

    /** The plug-in's own state inside what the host saved: the chunk itself
        (VST2), or the framework's base-64 text of it in the VST3 host's XML or in
        the LV2 host's state. Empty when it cannot be found. */
    inline std::unique_ptr<juce::XmlElement> savedPluginState (const juce::MemoryBlock& saved)
    {
        // Searched as bytes: a VST2 bank holds zero bytes before the chunk.
        const std::string bytes (static_cast<const char*> (saved.getData()), saved.getSize());
        const auto between = [&bytes] (const std::string& start, const std::string& end, bool keepEnds) -> juce::String
        {
            const auto from = bytes.find (start);
            if (from == std::string::npos)
                return {};
            const auto to = bytes.find (end, from + start.size());
            if (to == std::string::npos)
                return {};
            const auto first = keepEnds ? from : from + start.size();
            const auto last = keepEnds ? to + end.size() : to;
            return juce::String::fromUTF8 (bytes.data() + first, (int) (last - first));
        };

        const auto fromChunk = [] (const juce::MemoryBlock& chunk) -> std::unique_ptr<juce::XmlElement>
        {
            if (chunk.getSize() <= 8)
                return {};
            return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + 8, (int) chunk.getSize() - 8));
        };

        const auto fromBase64 = [&fromChunk] (const juce::String& encoded) -> std::unique_ptr<juce::XmlElement>
        {
            juce::MemoryBlock chunk;
            return encoded.isNotEmpty() && chunk.fromBase64Encoding (encoded) ? fromChunk (chunk) : nullptr;
        };

        if (bytes.find ("<IComponent>") != std::string::npos)
            return fromBase64 (between ("<IComponent>", "<", false));
        if (bytes.find ("StateString> \"") != std::string::npos)
            return fromBase64 (between ("StateString> \"", "\"", false));

        // VST2: the chunk lies in the host's bank as it is.
        const auto xml = between ("<PluginTree", "</PluginTree>", true);
        return xml.isNotEmpty() ? juce::parseXML (xml) : nullptr;
    }

    /** The plug-in's own state in what the host saves now. */
    inline std::unique_ptr<juce::XmlElement> savedPluginState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        return savedPluginState (saved);
    }

    /** Restores the plug-in, as its host would, from a save in which the
        plug-in's own state is `pluginTree` instead of what it holds now: its chunk
        goes where each format's host keeps it (the VST2 bank's chunk, the VST3
        component's state, the LV2 state string). False when the save could not
        be taken apart. */
    inline bool restorePluginState (juce::AudioPluginInstance& instance, Format format, const juce::XmlElement& pluginTree)
    {
        juce::MemoryBlock chunk;
        {
            juce::MemoryOutputStream out (chunk, false);
            out.writeInt (0x21324356);   // "VC2!", the length, the text and a zero byte
            out.writeInt (0);
            pluginTree.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
            out.writeByte (0);
        }
        const auto textLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) chunk.getSize() - 9);
        chunk.copyFrom (&textLength, 4, 4);

        juce::MemoryBlock saved;
        instance.getStateInformation (saved);
        juce::MemoryBlock restored;

        if (format == Format::vst2)
        {
            // A bank: its header (sizes big-endian), then the chunk.
            const std::string bytes (static_cast<const char*> (saved.getData()), saved.getSize());
            const auto headerSize = bytes.find ("VC2!");
            if (headerSize == std::string::npos || headerSize < 8)
                return false;

            restored.append (saved.getData(), headerSize);
            restored.append (chunk.getData(), chunk.getSize());
            const auto bankSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) restored.getSize() - 8);
            const auto chunkSize = juce::ByteOrder::swapIfLittleEndian ((juce::uint32) chunk.getSize());
            restored.copyFrom (&bankSize, 4, 4);
            restored.copyFrom (&chunkSize, (int) headerSize - 4, 4);
        }
        else if (format == Format::vst3)
        {
            auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            auto* component = state != nullptr ? state->getChildByName ("IComponent") : nullptr;
            if (component == nullptr)
                return false;

            component->deleteAllChildElements();
            component->addTextElement (chunk.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*state, restored);
        }
        else
        {
            const auto text = saved.toString();
            const juce::String start ("StateString> \"");
            const auto from = text.indexOf (start);
            const auto to = from < 0 ? -1 : text.indexOf (from + start.length(), "\"");
            if (to < 0)
                return false;

            const auto replaced = text.substring (0, from + start.length()) + chunk.toBase64Encoding() + text.substring (to);
            restored.append (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
        }

        instance.setStateInformation (restored.getData(), (int) restored.getSize());
        return true;
    }

    /** The loop a save of the plug-in holds ("(none)" without one). */
    inline juce::String savedLoop (juce::AudioPluginInstance& instance)
    {
        const auto xml = savedPluginState (instance);
        return xml != nullptr ? xml->getStringAttribute ("midiClip", "(none)") : juce::String ("(unreadable)");
    }

    /** Presses and releases "Generate" as a host's automation would, then keeps
        the host's blocks coming (`processBlocks`) until the plug-in's saved state
        holds a new loop, for at most `maxMilliseconds`. False when none came.
        The generation runs on the plug-in's own thread: how long it takes
        depends on the machine, so this waits for the result, not for a time.
        Only the loop is compared: the state also changes on its own, when the
        plug-in nudges the host after an edit. */
    template <typename ProcessBlocks>
    bool generateAndWait (juce::AudioPluginInstance& instance, ProcessBlocks&& processBlocks, int maxMilliseconds = 20000)
    {
        auto* generate = findParameter (instance, "Generate");
        if (generate == nullptr)
            return false;

        processBlocks();   // what the test set before reaches the plug-in
        const auto before = savedLoop (instance);
        if (before == "(unreadable)")
            return false;

        const auto press = [&]
        {
            generate->setValue (1.0f);
            processBlocks();
            generate->setValue (0.0f);
            processBlocks();
        };
        press();

        // A press while a run is still under way starts nothing (the run that
        // just handed over the loop before may not have ended yet): a press
        // that brought nothing is made again, as a user would. Pressing while a
        // run goes on changes nothing, so this waits for no particular time.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
        for (int polls = 1; juce::Time::getMillisecondCounter() < deadline; ++polls)
        {
            if (savedLoop (instance) != before)
                return true;

            juce::Thread::sleep (2);
            if (polls % 100 == 0)
                press();
            else
                processBlocks();
        }

        return false;
    }

    /** Processes one block and returns the MIDI that came out. */
    inline juce::MidiBuffer processOneBlock (juce::AudioPluginInstance& instance, int blockSize,
                                            const juce::MidiBuffer& input = {})
    {
        const auto channels = juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
        juce::AudioBuffer<float> audio (channels, blockSize);
        audio.clear();
        juce::MidiBuffer midi (input);
        instance.processBlock (audio, midi);
        return midi;
    }
}
