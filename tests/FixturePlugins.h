#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <cstdlib>
#include <ostream>
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "fixtures/FixtureProbe.h"

#include <cstdint>
#include <cstring>

// The fixture paths come from the test executables' compile definitions (tests/CMakeLists.txt).
#ifndef ZV3_TEST_FIXTURE_DIR
 #error "FixturePlugins.h is for the test executables, which build the fixtures"
#endif

namespace juce
{
    /** How a failing check shows a list of texts. */
    inline void PrintTo (const StringArray& lines, std::ostream* out)
    {
        *out << "[" << lines.joinIntoString ("|").replace ("\n", "\\n").toStdString() << "]";
    }
}

/** The tiny VST2 plug-ins built in tests/fixtures, and what they tell of
    themselves. */
namespace FixturePlugins
{
    enum class Kind { synth, twin, counter, effect, crash, notAPlugin };

    /** The built file; `twin` has the same file name (and so plug-in name) as `synth`. */
    inline juce::File builtFile (Kind kind)
    {
        const juce::File root (ZV3_TEST_FIXTURE_DIR);
        switch (kind)
        {
            case Kind::synth:      return root.getChildFile ("synth/FixtureSynth.so");
            case Kind::twin:       return root.getChildFile ("twin/FixtureSynth.so");
            case Kind::counter:    return root.getChildFile ("counter/FixtureCounter.so");
            case Kind::effect:     return root.getChildFile ("effect/FixtureEffect.so");
            case Kind::crash:      return root.getChildFile ("crash/FixtureCrash.so");
            case Kind::notAPlugin: return root.getChildFile ("notplugin/FixtureNotAPlugin.so");
        }
        return {};
    }

    /** The word each fixture starts its log lines with. */
    inline const char* tag (Kind kind)
    {
        switch (kind)
        {
            case Kind::synth:      return "synth";
            case Kind::twin:       return "twin";
            case Kind::counter:    return "counter";
            case Kind::effect:     return "effect";
            case Kind::crash:      return "crash";
            case Kind::notAPlugin: return "";
        }
        return "";
    }

    /** Points the fixtures' event log (ZV3_FIXTURE_LOG) at `file` while it lives. */
    class EventLog
    {
    public:
        explicit EventLog (const juce::File& logFile)
            : file (logFile), variable ("ZV3_FIXTURE_LOG", logFile.getFullPathName()) {}

        juce::StringArray lines() const
        {
            juce::StringArray result;
            file.readLines (result);
            result.removeEmptyStrings();
            return result;
        }

        /** How many lines equal `tagWord + " " + event`. */
        int count (Kind kind, const juce::String& event) const
        {
            const auto wanted = juce::String (tag (kind)) + " " + event;
            int n = 0;
            for (const auto& line : lines())
                if (line == wanted)
                    ++n;
            return n;
        }

        /** The events of one fixture, in order, without its tag. */
        juce::StringArray eventsOf (Kind kind) const
        {
            const auto prefix = juce::String (tag (kind)) + " ";
            juce::StringArray result;
            for (const auto& line : lines())
                if (line.startsWith (prefix))
                    result.add (line.substring (prefix.length()));
            return result;
        }

        void clear() const   { file.deleteFile(); }

        const juce::File file;

    private:
        ScopedEnvironment variable;
    };

    /** A copy of the fixture in a folder of its own under `root` (named after the
        fixture, or `folderName`), added to `list` as a scan adds a plug-in: in
        front of the others. */
    inline juce::File addCopyToList (juce::KnownPluginList& list, Kind kind, const juce::File& root,
                                     const juce::String& folderName = {})
    {
        const auto folder = root.getChildFile ("plugins").getChildFile (folderName.isEmpty() ? juce::String (tag (kind)) : folderName);
        folder.createDirectory();
        const auto file = folder.getChildFile (builtFile (kind).getFileName());
        if (! file.existsAsFile())
        {
            EXPECT_TRUE (builtFile (kind).copyFileTo (file));
        }

        juce::VSTPluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        list.scanAndAddFile (file.getFullPathName(), false, found, format);
        EXPECT_EQ (found.size(), 1) << file.getFullPathName();
        return file;
    }

    /** Where the list holds the plug-in of `file`; -1 when it does not. */
    inline int indexInList (const juce::KnownPluginList& list, const juce::File& file)
    {
        const auto types = list.getTypes();
        for (int i = 0; i < types.size(); ++i)
            if (types[i].fileOrIdentifier == file.getFullPathName())
                return i;
        return -1;
    }

    /** The start of a VST2 plug-in's effect structure: its magic number and its
        dispatcher, which is all a test needs to ask the fixture something. */
    struct EffectHead
    {
        std::int32_t magic;
        std::intptr_t (*dispatcher) (EffectHead*, int opcode, int index, std::intptr_t value, void* ptr, float opt);
    };

    /** Finds the effect structure of a hosted VST2 plug-in. */
    struct EffectFinder  : public juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override  { effect = reinterpret_cast<EffectHead*> (client.getAEffectPtr()); }
        EffectHead* effect = nullptr;
    };

    /** Sends a hosted fixture its vendor-specific opcode (50), past the
        framework's host, as a test's own line to it; 0 when it is no VST2. */
    inline std::intptr_t askFixture (juce::AudioPluginInstance& instance, int index, std::intptr_t value, void* ptr, float opt)
    {
        EffectFinder finder;
        instance.getExtensions (finder);
        constexpr int vendorSpecificOpcode = 50;
        return finder.effect != nullptr ? finder.effect->dispatcher (finder.effect, vendorSpecificOpcode, index, value, ptr, opt) : 0;
    }

    /** What a hosted fixture counted so far (FixtureProbe.h). */
    inline FixtureProbe readProbe (juce::AudioPluginInstance& instance)
    {
        FixtureProbe probe;
        EXPECT_EQ (askFixture (instance, 0, FixtureProbeRequest::readProbe, &probe, 0.0f), 1);
        return probe;
    }

    /** A description of a fixture as a scan records it. */
    inline juce::PluginDescription describe (const juce::File& file)
    {
        juce::VSTPluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, file.getFullPathName());
        EXPECT_EQ (found.size(), 1) << file.getFullPathName();
        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }

    /** A stored instrument state as the framework writes it for the fixture,
        whose own bytes say "<word> <tag>" (a word of five letters: "saved",
        "later") instead of the "fresh <tag>" it starts with. */
    inline juce::String storedFixtureState (Kind kind, const char* word = "saved")
    {
        juce::MemoryBlock state;
        {
            juce::VSTPluginFormat format;
            juce::String error;
            auto instance = format.createInstanceFromDescription (describe (builtFile (kind)), 44100.0, 512, error);
            EXPECT_NE (instance, nullptr) << error;
            if (instance != nullptr)
                instance->getStateInformation (state);
        }

        const std::string raw (static_cast<const char*> (state.getData()), state.getSize());
        const auto at = raw.find ("fresh " + std::string (tag (kind)));
        EXPECT_NE (at, std::string::npos);
        EXPECT_EQ (std::strlen (word), 5u);
        if (at != std::string::npos)
            state.copyFrom (word, (int) at, 5);
        return state.toBase64Encoding();
    }

    /** The fixture's own bytes inside a stored state ("saved synth"); "(none)"
        passes through, for a save without one. */
    inline juce::String fixtureBytesIn (const juce::String& stored)
    {
        if (stored == "(none)")
            return stored;

        juce::MemoryBlock block;
        if (! block.fromBase64Encoding (stored))
            return "(undecodable)";
        const std::string raw (static_cast<const char*> (block.getData()), block.getSize());
        for (const char* start : { "fresh ", "saved ", "later " })
            for (const char* name : { "synth", "twin", "counter" })
                if (raw.find (std::string (start) + name) != std::string::npos)
                    return juce::String (start) + name;
        return "(none)";
    }
}
