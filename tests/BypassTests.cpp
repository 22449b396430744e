// Bypass through the processor's blocks: the first bypassed block ends every
// note the plug-in started, once; otherwise the input passes unchanged, and
// playing resumes afterwards.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "AllocationCounter.h"
#include "PlayOnAfterBypass.h"
#include "TestPlayHead.h"
#include "TestEnvironment.h"

namespace
{
    /** What the host has been told, per channel and note: how many are sounding,
        and note-offs for a note that sounded before but sounds no more. */
    struct Ledger
    {
        void apply (const juce::MidiMessage& m)
        {
            if (! m.isNoteOnOrOff())
                return;

            const auto key = (size_t) ((m.getChannel() - 1) * 128 + m.getNoteNumber());
            if (m.isNoteOn())
            {
                ++count[key];
                started[key] = true;
            }
            else if (count[key] > 0)
            {
                --count[key];
            }
            else if (started[key])
            {
                ++endedTwice;
            }
        }

        int sounding() const
        {
            int n = 0;
            for (auto c : count)
                n += c;
            return n;
        }

        std::array<int, 16 * 128> count {};
        std::array<bool, 16 * 128> started {};
        int endedTwice = 0;
    };

    struct Case
    {
        const char* name;
        int mode;           // "loopMode": 0 Loop, 1 Freestyle, 2 Trigger
        bool thru;
        bool keyHeld;       // key 60 is held when the bypass starts and released during it
        float swing = 0.5f; // "swingamount"
        int lead = 0;       // blocks played on once something sounds, before the bypass
    };

    class Bypass  : public ::testing::TestWithParam<Case>
    {
    protected:
        static constexpr int blockSize = 512;
        static constexpr double sampleRate = 48000.0;

        void SetUp() override
        {
            processor.setPlayHead (&playHead);
            processor.prepareToPlay (sampleRate, blockSize);
            midi.ensureSize (1 << 16);
        }

        void set (const juce::String& id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        juce::StringArray block (bool bypassed, std::initializer_list<juce::MidiMessage> input = {}, bool playing = true)
        {
            playHead.setPlaying (120.0, sampleRate, position, playing);
            midi.clear();
            for (auto& m : input)
                midi.addEvent (m, 7);

            if (bypassed)
            {
                const AllocationCounter::ScopedCount count;
                processor.processBlockBypassed (audio, midi);
                bypassAllocations += count.total();
            }
            else
            {
                processor.processBlock (audio, midi);
            }

            const auto endedTwiceBefore = ledger.endedTwice;
            juce::StringArray out;
            for (const auto m : midi)
            {
                ledger.apply (m.getMessage());
                out.add (juce::String (m.samplePosition) + " " + m.getMessage().getDescription());
                if (m.getMessage().isNoteOn())
                    ++noteOns;
            }
            if (ledger.endedTwice != endedTwiceBefore)
                ADD_FAILURE() << "a note ended twice in a " << (bypassed ? "bypassed" : "played")
                              << " block at " << position << ": " << out.joinIntoString (", ");
            position += blockSize;
            return out;
        }

        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::midiEffect };
        PluginTestHost::TestPlayHead playHead;
        juce::AudioBuffer<float> audio { 2, blockSize };
        juce::MidiBuffer midi;
        juce::int64 position = 0;
        Ledger ledger;
        int noteOns = 0;
        std::size_t bypassAllocations = 0;
    };
}

TEST_P (Bypass, EndsEveryNoteOnceAndPassesTheInputUnchanged)
{
    const auto& c = GetParam();

    // A long loop note and a short one, whose note-off on the second sixteenth
    // swing holds back for 3000 samples; Freestyle holds its notes long;
    // Trigger re-pitches to D only, never to the key's own C.
    processor.setMidiClip (sequenceFromString ("NOn:64:100:0|NOn:67:100:0|NOff:67:240|NOff:64:3800"), true);
    set ("l.leg.low", 127.0f);
    set ("l.leg.high", 127.0f);
    for (auto* id : { "n.c", "n.cs", "n.ds", "n.e", "n.f", "n.fs", "n.g", "n.gs", "n.a", "n.as", "n.b" })
        set (id, 0.0f);
    set ("n.d", 127.0f);
    set ("loopMode", (float) c.mode);
    set ("thru", c.thru ? 1.0f : 0.0f);
    set ("swingamount", c.swing);

    block (false);
    block (false, { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90) });
    for (int b = 0; b < 200 && ledger.sounding() == 0; ++b)
        block (false);
    ASSERT_GT (ledger.sounding(), 0) << c.name << ": something must sound when the bypass starts";
    for (int b = 0; b < c.lead; ++b)
        block (false);

    if (! c.keyHeld)
        block (false, { juce::MidiMessage::noteOff (1, 60) });

    // The first bypassed block: only a thru-held key still sounds, as the
    // key's own note-off will pass during the bypass.
    block (true, { juce::MidiMessage::controllerEvent (1, 7, 100) });
    const auto thruHeld = c.thru && c.keyHeld ? 1 : 0;
    EXPECT_EQ (ledger.sounding(), thruHeld) << c.name;

    // Later bypassed blocks pass the input exactly, the key's release included.
    const juce::MidiMessage input[] = { juce::MidiMessage::noteOff (1, 60), juce::MidiMessage::noteOn (2, 70, (juce::uint8) 80),
                                        juce::MidiMessage::noteOff (2, 70), juce::MidiMessage::pitchWheel (1, 9000) };
    for (const auto& m : input)
    {
        block (true);
        EXPECT_EQ (block (true, { m }), juce::StringArray ("7 " + m.getDescription())) << c.name;
    }
    EXPECT_EQ (ledger.sounding(), 0) << c.name << ": a note left sounding";

    // Playing resumes: the mode makes notes again (a key for Trigger), and
    // stopping leaves nothing sounding.
    noteOns = 0;
    playOnAfterBypassThenStop ([this] (bool bypassed, std::initializer_list<juce::MidiMessage> input, bool playing)
                               { block (bypassed, input, playing); });
    EXPECT_GT (noteOns, 0) << c.name << ": playing resumes after the bypass";
    EXPECT_EQ (ledger.sounding(), 0) << c.name;

    EXPECT_EQ (ledger.endedTwice, 0) << c.name << ": a note was ended twice";
    if (AllocationCounter::isAvailable())
    {
        EXPECT_EQ (bypassAllocations, 0u) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, Bypass, ::testing::Values (
    Case { "LoopPlaying", 0, false, false },
    Case { "LoopWithThruHeldKey", 0, true, true },
    Case { "Freestyle", 1, false, false },
    Case { "FreestyleSwung", 1, false, false, 0.75f },
    Case { "LoopSwungWhileANoteOffIsHeldBack", 0, false, false, 0.75f, 13 },
    Case { "LoopSwungWithThruHeldKey", 0, true, true, 0.75f, 13 },
    Case { "TriggerHeldKey", 2, false, true },
    Case { "TriggerThruHeldKey", 2, true, true }),
    [] (const auto& info) { return std::string (info.param.name); });
