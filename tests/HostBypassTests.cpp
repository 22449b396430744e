// Bypass as hosts do it, through the built binaries: a JUCE host sets the
// plug-in's bypass (VST2 effSetBypass, the VST3 bypass parameter, the LV2
// "enabled" port) and the wrapper then calls the processor's bypassed block.
// The first bypassed block ends every note the plug-in started, once; a key
// released during the bypass passes on unchanged; nothing is left sounding.

#include <gtest/gtest.h>
#include <map>
#include <tuple>

#include "HostBlockFixture.h"
#include "PlayOnAfterBypass.h"

using namespace PluginTestHost;

namespace
{
    struct BypassMode
    {
        const char* name;
        int mode;   // "loopMode": 0 Loop, 1 Freestyle, 2 Trigger
    };

    class HostBypass  : public HostBlockFixture<std::tuple<Format, BypassMode>>
    {
    protected:
        HostBypass()  : HostBlockFixture (48000.0, 512, StoppedTransport::movesOn) {}

        /** A long loop note and a short one; Freestyle holds its notes long;
            Trigger re-pitches to D only, never to the key's own C. */
        void setUpMode (int mode)
        {
            std::map<juce::String, double> values { { "l.leg.low", 127.0 }, { "l.leg.high", 127.0 }, { "n.d", 127.0 },
                                                    { "loopMode", (double) mode }, { "thru", 0.0 } };
            for (auto* id : { "n.c", "n.cs", "n.ds", "n.e", "n.f", "n.fs", "n.g", "n.gs", "n.a", "n.as", "n.b" })
                values[id] = 0.0;

            restoreWith (values, "NOn:64:100:0|NOn:67:100:0|NOff:67:240|NOff:64:3800");
        }

        /** One block as the host runs it, bypassed or not; returns what came out. */
        juce::StringArray block (bool bypassed, std::initializer_list<juce::MidiMessage> input = {}, bool playing = true)
        {
            juce::MidiBuffer events;
            for (auto& m : input)
                events.addEvent (m, 7);

            // A JUCE host bypasses through the plug-in's own bypass: the VST2 and
            // VST3 hosts set it in processBlockBypassed, the LV2 host leaves that
            // to whoever moves its bypass parameter, as a host's button does.
            if (auto* bypass = instance->getBypassParameter())
                bypass->setValue (bypassed ? 1.0f : 0.0f);

            const auto blockStart = position;
            const auto endedTwiceBefore = ledger.endedTwice.size();
            juce::StringArray out;
            for (const auto m : playBlock (events, playing, bypassed))
            {
                out.add (m.getMessage().getDescription());
                if (m.getMessage().isNoteOn())
                    ++noteOns;
            }
            if (ledger.endedTwice.size() != endedTwiceBefore)
                ADD_FAILURE() << "a note ended twice in a " << (bypassed ? "bypassed" : "played")
                              << " block at " << blockStart << ": " << out.joinIntoString (", ");
            return out;
        }

        int noteOns = 0;
    };
}

TEST_P (HostBypass, EndsEveryNoteOnceAndPassesAKeyReleasedDuringItUnchanged)
{
    const auto& mode = std::get<1> (GetParam());
    ASSERT_NE (instance->getBypassParameter(), nullptr) << "the host finds the plug-in's bypass";
    setUpMode (mode.mode);

    block (false);
    block (false, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) });
    for (int b = 0; b < 200 && ledger.sounding() == 0; ++b)
        block (false);
    ASSERT_GT (ledger.sounding(), 0) << mode.name << ": something must sound when the bypass starts";

    // Key 60 is still held: the first bypassed block ends every note, once.
    block (true, { juce::MidiMessage::controllerEvent (1, 7, 100) });
    EXPECT_EQ (ledger.sounding(), 0) << mode.name << ": " << ledger.stillSounding().joinIntoString (", ");

    // Later bypassed blocks pass the input exactly, the key's release included
    // (where in the block: VST3 carries a pitch bend as a parameter change, at
    // the block's start).
    const juce::MidiMessage input[] = { juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::pitchWheel (1, 9000) };
    for (const auto& m : input)
    {
        block (true);
        EXPECT_EQ (block (true, { m }).joinIntoString (", "), m.getDescription()) << mode.name;
    }
    EXPECT_EQ (ledger.sounding(), 0) << mode.name << ": a note left sounding";

    // Playing resumes (a key for Trigger), and stopping leaves nothing sounding.
    noteOns = 0;
    playOnAfterBypassThenStop ([this] (bool bypassed, std::initializer_list<juce::MidiMessage> input, bool playing)
                               { block (bypassed, input, playing); });
    EXPECT_GT (noteOns, 0) << mode.name << ": playing resumes after the bypass";
    EXPECT_EQ (ledger.sounding(), 0) << mode.name << ": " << ledger.stillSounding().joinIntoString (", ");
    EXPECT_TRUE (ledger.endedTwice.isEmpty()) << mode.name << ": " << ledger.endedTwice.joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostBypass,
                          ::testing::Combine (::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                                              ::testing::Values (BypassMode { "Loop", 0 }, BypassMode { "Freestyle", 1 },
                                                                 BypassMode { "Trigger", 2 })),
                          [] (const auto& info)
                          {
                              return std::string (formatName (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name;
                          });
