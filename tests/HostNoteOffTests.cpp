// Every note-off a host gets belongs to a note-on it got, and every note-on
// gets its note-off, through the built binaries: Trigger without thru, a mode
// change in the block of a key, a swing change between two presses of one key,
// and blocks denser than the LV2's MIDI ports used to hold (the plug-in's own
// events with thru, a burst on the input).

#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "HostBlockFixture.h"

using namespace PluginTestHost;

namespace
{
    struct TimedMessage
    {
        int sample;
        juce::MidiMessage message;
    };

    /** A built binary played as a host plays it, keeping everything the host
        was sent. */
    class NoteOffHost  : public BlockHost
    {
    public:
        explicit NoteOffHost (Format f)  : BlockHost (f, 48000.0, 512, StoppedTransport::holdsPosition) {}

        /** Restores a save of the plug-in with these parameter values and loop,
            as a host restores its project, and runs one stopped block. */
        void restore (const std::map<juce::String, double>& values, const juce::String& loop = {})
        {
            ASSERT_NO_FATAL_FAILURE (restoreWith (values, loop));
            block ({}, false);
        }

        /** Sets a parameter as a host's automation does, by the name it shows. */
        void automate (const juce::String& name, float normalisedValue)
        {
            auto* param = findParameter (*instance, name);
            ASSERT_NE (param, nullptr) << name;
            param->setValue (normalisedValue);
        }

        /** One block at the current position with `input`; what came out goes
            into the ledger and `out`. The position moves on while playing. */
        const juce::MidiBuffer& block (const std::vector<TimedMessage>& input, bool playing = true)
        {
            juce::MidiBuffer events;
            for (const auto& m : input)
                events.addEvent (m.message, m.sample);

            const auto blockStart = position;
            const auto& midi = playBlock (events, playing);
            for (const auto m : midi)
                out.push_back ({ (int) (blockStart + m.samplePosition), m.getMessage() });
            return midi;
        }

        /** Plays from the current position to `sample`, handing each input event
            to the block it falls in. */
        void playUntil (juce::int64 sample, std::vector<TimedMessage> input = {}, bool playing = true)
        {
            while (position < sample)
            {
                std::vector<TimedMessage> inBlock;
                for (const auto& m : input)
                    if (m.sample >= position && m.sample < position + blockSize)
                        inBlock.push_back ({ (int) (m.sample - position), m.message });
                block (inBlock, playing);
            }
        }

        /** Blocks with the transport stopped, as a host stops it. */
        void stop()
        {
            for (int b = 0; b < 4; ++b)
                block ({}, false);
        }

        juce::String notesOut() const
        {
            juce::StringArray notes;
            for (const auto& m : out)
                if (m.message.isNoteOnOrOff())
                    notes.add (juce::String (m.message.isNoteOn() ? "on " : "off ") + juce::String (m.message.getNoteNumber())
                               + " @" + juce::String (m.sample));
            return notes.joinIntoString (", ");
        }

        std::vector<TimedMessage> out;
    };

    class HostNoteOffs  : public HostBlockFixture<Format, NoteOffHost> {};

    juce::MidiMessage keyOn (int note, int channel = 1)    { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
    juce::MidiMessage keyOff (int note, int channel = 1)   { return juce::MidiMessage::noteOff (channel, note); }
}

// The pitch table holds one pitch (C in octave 4, note 48): of the keys of a
// chord, the first gets it and the others no note while it sounds. Their
// releases end nothing that went out, so they send nothing.
TEST_P (HostNoteOffs, TriggerWithoutThruSendsANoteOffOnlyForANoteOnItSent)
{
    restore ({ { "loopMode", 2.0 }, { "thru", 0.0 } });

    // Four bars: a chord of three keys, then a single key, each held for two beats.
    std::vector<TimedMessage> input;
    const auto beat = (int) (sampleRate * 60.0 / bpm);
    for (int bar = 0; bar < 4; ++bar)
    {
        const auto start = (bar * 4 + 1) * beat;
        for (int key : { 60, 64, 67 })
        {
            input.push_back ({ start, keyOn (key + bar) });
            input.push_back ({ start + 2 * beat - 100, keyOff (key + bar) });
        }
        input.push_back ({ start + 2 * beat, keyOn (72 - bar) });
        input.push_back ({ start + 3 * beat, keyOff (72 - bar) });
    }

    playUntil (18 * beat, input);

    int noteOns = 0, noteOffs = 0;
    for (const auto& m : out)
    {
        noteOns += m.message.isNoteOn() ? 1 : 0;
        noteOffs += m.message.isNoteOff() ? 1 : 0;
    }

    EXPECT_EQ (noteOns, 8) << notesOut();
    EXPECT_EQ (noteOffs, 8) << notesOut();
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");
    EXPECT_EQ (ledger.sounding(), 0) << ledger.stillSounding().joinIntoString (", ");
}

// A key pressed with the transport stopped passes on as it is, and so does its
// release once the transport rolls; one pressed while rolling and released
// after the stop (its note ended by the stop) sends nothing more.
TEST_P (HostNoteOffs, TriggerWithoutThruPassesTheReleaseOfAKeyItPassedWhileStopped)
{
    restore ({ { "loopMode", 2.0 }, { "thru", 0.0 } });

    block ({ { 10, keyOn (62) } }, false);
    block ({}, true);
    block ({ { 20, keyOn (64) } }, true);
    block ({ { 30, keyOff (62) } }, true);
    stop();
    block ({ { 40, keyOff (64) } }, false);

    EXPECT_EQ (notesOut(), "on 62 @10, on 48 @532, off 62 @1054, off 48 @1536") << "the key's own note, then the re-pitched one";
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");
    EXPECT_EQ (ledger.sounding(), 0) << ledger.stillSounding().joinIntoString (", ");
}

namespace
{
    struct ModeChange
    {
        const char* name;
        int from, to;   // "loopMode": 0 Loop, 1 Freestyle, 2 Trigger, 3 Off
    };

    class HostModeChange  : public HostBlockFixture<std::tuple<Format, ModeChange>, NoteOffHost> {};
}

// Without thru, the mode in effect for a block decides what its keys do, also
// in the block the mode changes in: a key pressed there is re-pitched when the
// block's mode is Trigger and held back otherwise; every note that went out
// ends, by its key's release, the change or the stop.
TEST_P (HostModeChange, AKeyInTheBlockOfAModeChangeLeavesNoNoteHanging)
{
    const auto change = std::get<1> (GetParam());
    restore ({ { "loopMode", (double) change.from }, { "thru", 0.0 } });
    block ({});
    block ({});

    automate ("Loop Mode", (float) change.to / 3.0f);
    block ({ { 100, keyOn (60) } });
    for (int b = 0; b < 8; ++b)
        block ({});
    block ({ { 50, keyOff (60) } });
    block ({});
    stop();

    int noteOns = 0;
    for (const auto& m : out)
        noteOns += m.message.isNoteOn() ? 1 : 0;

    if (change.to == 2)
    {
        EXPECT_NE (notesOut().indexOf ("on 48 @"), -1) << change.name << ": the key is re-pitched: " << notesOut();
    }
    else if (change.to != 1)
    {
        EXPECT_EQ (noteOns, 0) << change.name << ": without thru the key does not pass: " << notesOut();
    }

    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << change.name << ": " << ledger.strayNoteOffs.joinIntoString (", ");
    EXPECT_EQ (ledger.sounding(), 0) << change.name << ": " << ledger.stillSounding().joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostModeChange,
                          ::testing::Combine (::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                                              ::testing::Values (ModeChange { "TriggerToOff", 2, 3 },
                                                                 ModeChange { "TriggerToLoop", 2, 0 },
                                                                 ModeChange { "TriggerToFreestyle", 2, 1 },
                                                                 ModeChange { "OffToTrigger", 3, 2 },
                                                                 ModeChange { "LoopToTrigger", 0, 2 })),
                          [] (const auto& info)
                          {
                              return std::string (formatName (std::get<0> (info.param))) + "_" + std::get<1> (info.param).name;
                          });

TEST_P (HostNoteOffs, SwingChangedBetweenTwoPressesOfOneKeyKeepsItsNotesInOrder)
{
    // Swing at its widest (0.75, the sixteenth grid): the release at 6000, in
    // the middle of a swing period, goes out a quarter period later.
    restore ({ { "loopMode", 2.0 }, { "thru", 0.0 }, { "swingamount", 0.75 } });

    playUntil (6144, { { 1024, keyOn (60) }, { 6000, keyOff (60) } });

    // Straight from here: the next press of the key would go out at once,
    // before the release still waiting.
    automate ("Swing Amount", 0.0f);
    playUntil (24000, { { 6144, keyOn (60) }, { 9000, keyOff (60) } });

    // The first press goes out at 1536 (the first half of a sixteenth, 6000
    // samples, stretches to 0.75 of it, 9000: by 1.5); the second waits for
    // the release at 9000, and its own release, straight at 9000, follows it.
    EXPECT_EQ (notesOut(), "on 48 @1536, off 48 @9000, on 48 @9000, off 48 @9000");
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");
    EXPECT_EQ (ledger.sounding(), 0) << ledger.stillSounding().joinIntoString (", ");
}


// A restored loop with a thousand controllers and sixteen notes at its start,
// thru on, and sixteen channels of keys and controllers coming in, more than
// one block can send: every event goes out, what does not fit a block in the
// next ones, and no note-off is lost.
TEST_P (HostNoteOffs, ALoopsEventsAndADenseThruTogetherLoseNoNoteOff)
{
    juce::StringArray loop;
    for (int n = 0; n < 16; ++n)
        loop.add ("NOn:" + juce::String (40 + n) + ":100:0");
    for (int c = 0; c < 1000; ++c)
        loop.add ("CC:1:" + juce::String (c % 128) + ":0");
    for (int n = 0; n < 16; ++n)
        loop.add ("NOff:" + juce::String (40 + n) + ":1920");
    restore ({ { "loopMode", 0.0 }, { "thru", 1.0 }, { "looplength", 16.0 } }, loop.joinIntoString ("|"));

    // Six blocks with a key and 110 controllers on each of the sixteen channels.
    constexpr int denseBlocks = 6, controllersPerChannel = 110;
    for (int b = 0; b < denseBlocks; ++b)
    {
        std::vector<TimedMessage> input;
        for (int channel = 1; channel <= 16; ++channel)
            input.push_back ({ 0, keyOn (60 + b, channel) });
        for (int c = 0; c < controllersPerChannel; ++c)
            for (int channel = 1; channel <= 16; ++channel)
                input.push_back ({ 1 + c, juce::MidiMessage::controllerEvent (channel, 7, c) });
        for (int channel = 1; channel <= 16; ++channel)
            input.push_back ({ 300, keyOff (60 + b, channel) });
        block (input);
    }

    // The loop's notes end two beats in.
    playUntil ((juce::int64) (2.5 * sampleRate * 60.0 / bpm));

    int loopControllers = 0, thruControllers = 0, thruNoteOffs = 0;
    for (const auto& m : out)
    {
        loopControllers += m.message.isControllerOfType (1) ? 1 : 0;
        thruControllers += m.message.isControllerOfType (7) ? 1 : 0;
        thruNoteOffs += m.message.isNoteOff() && m.message.getNoteNumber() >= 60 ? 1 : 0;
    }

    EXPECT_EQ (loopControllers, 1000);
    // A VST3 host hands incoming controllers over as parameter changes, the
    // last value of each in a block.
    if (format != Format::vst3)
    {
        EXPECT_EQ (thruControllers, denseBlocks * 16 * controllersPerChannel);
    }
    EXPECT_EQ (thruNoteOffs, denseBlocks * 16);
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");
    EXPECT_EQ (ledger.sounding(), 0) << ledger.stillSounding().joinIntoString (", ");
}

// A burst at one moment, far more than the framework's LV2 wrapper asks a
// host's input port to hold: every event of it comes through, the releases of
// sixteen held keys among them.
TEST_P (HostNoteOffs, ABurstOnTheInputComesThroughWhole)
{
    restore ({ { "loopMode", 3.0 }, { "thru", 1.0 } });

    std::vector<TimedMessage> keys, burst;
    for (int channel = 1; channel <= 16; ++channel)
        keys.push_back ({ 10, keyOn (60, channel) });
    for (int c = 0; c < 1200; ++c)
        burst.push_back ({ 100, juce::MidiMessage::controllerEvent (c % 16 + 1, 1, c % 128) });
    for (int channel = 1; channel <= 16; ++channel)
        burst.push_back ({ 100, keyOff (60, channel) });

    block (keys);
    block (burst);
    for (int b = 0; b < 4; ++b)
        block ({});

    int controllers = 0, noteOffs = 0;
    for (const auto& m : out)
    {
        controllers += m.message.isController() ? 1 : 0;
        noteOffs += m.message.isNoteOff() ? 1 : 0;
    }

    // A VST3 host hands incoming controllers over as parameter changes.
    if (format != Format::vst3)
    {
        EXPECT_EQ (controllers, 1200);
    }
    EXPECT_EQ (noteOffs, 16);
    EXPECT_TRUE (ledger.strayNoteOffs.isEmpty()) << ledger.strayNoteOffs.joinIntoString (", ");
    EXPECT_EQ (ledger.sounding(), 0) << ledger.stillSounding().joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostNoteOffs,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
