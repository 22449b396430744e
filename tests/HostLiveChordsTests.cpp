// Freestyle and Trigger draw from the chords a restored state holds, as Loop
// does, in the built binaries: a chord 0 other than the pitch-class parameters
// would make, a chord list whose first chord is not chord 0, and a pitch class
// moved after the restore.

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <thread>
#include <utility>
#include <vector>

#include "PluginTestHost.h"

using namespace PluginTestHost;

namespace
{
    /** A state's chords, the pitch of each quaver of its four-beat loop as the
        state says, and pitch classes a host moves after one pass of the loop. */
    struct LiveChordsCase
    {
        const char* what;
        std::vector<const char*> pitchClassesOn;                     // "n." parameters at 127, the rest at 0
        std::vector<std::pair<const char*, const char*>> chordKeys;   // "chord." key, chord text
        const char* chordList;                                       // "crds"
        std::array<int, 8> firstPass;                                // MIDI note per quaver
        std::vector<std::pair<const char*, float>> moves;            // parameter name, value
        std::array<int, 8> secondPass;
    };

    // Octave 4 alone: C is 48, D 50, E 52. Chord text: the twelve weights from
    // C, the total, the start tick (960 a beat, beats counted from 0: beat 3
    // starts at tick 2880).
    const LiveChordsCase liveChordsCases[] = {
        { "chord 0 holds E alone while the pitch-class parameters hold C alone", { "n.c" },
          { { "chord.0", "0|0|0|0|127|0|0|0|0|0|0|0|127|0" } }, "0",
          { 52, 52, 52, 52, 52, 52, 52, 52 }, {}, { 52, 52, 52, 52, 52, 52, 52, 52 } },
        { "chord 1 (D) first from tick 0, chord 0 (C) from beat 3 on", { "n.c" },
          { { "chord.1", "0|0|127|0|0|0|0|0|0|0|0|0|127|0" }, { "chord.0", "127|0|0|0|0|0|0|0|0|0|0|0|127|2880" } }, "1,0",
          { 50, 50, 50, 50, 50, 50, 48, 48 }, {}, { 50, 50, 50, 50, 50, 50, 48, 48 } },
        // A move sets its own weight of chord 0 and leaves the others as they
        // are: E off and D on make chord 0 D alone, the C of the parameters
        // staying out.
        { "chord 0 holds E alone, the parameters C and E; after one pass the host turns E off and D on", { "n.c", "n.e" },
          { { "chord.0", "0|0|0|0|127|0|0|0|0|0|0|0|127|0" } }, "0",
          { 52, 52, 52, 52, 52, 52, 52, 52 }, { { "E", 0.0f }, { "D", 127.0f } }, { 50, 50, 50, 50, 50, 50, 50, 50 } },
    };

    enum class LiveChordsMode { loop = 0, freestyle = 1, trigger = 2 };

    const char* liveChordsModeName (LiveChordsMode mode)
    {
        return mode == LiveChordsMode::loop ? "Loop" : mode == LiveChordsMode::freestyle ? "Freestyle" : "Trigger";
    }

    class HostLiveChords  : public ::testing::TestWithParam<Format>
    {
    protected:
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 480;
        static constexpr juce::int64 samplesPerQuaver = 12000;   // 120 BPM
        static constexpr int quaversPerPass = 8;                 // the loop's four beats
        static constexpr juce::int64 samplesPerPass = samplesPerQuaver * quaversPerPass;

        void TearDown() override
        {
            if (instance != nullptr)
                instance->releaseResources();
        }

        /** A fresh instance of the built binary with the case's state restored
            as a host restores a project, and `mode` chosen by automation. */
        void start (const LiveChordsCase& c, LiveChordsMode mode)
        {
            if (instance != nullptr)
                instance->releaseResources();
            instance.reset();
            position = 0;

            juce::String error;
            instance = createPrepared (loader, sampleRate, blockSize, playHead, error);
            ASSERT_NE (instance, nullptr) << error;

            // Other pitch classes before the restore, so that the restore moves them.
            setPlain (*instance, "C", 0.0f, 0.0f, 127.0f);
            setPlain (*instance, "G.", 127.0f, 0.0f, 127.0f);
            processStopped();

            auto state = savedPluginState (*instance);
            ASSERT_NE (state, nullptr);
            writeState (*state, c);
            ASSERT_TRUE (restorePluginState (*instance, GetParam(), *state));

            setPlain (*instance, "Loop Mode", (float) mode, 0.0f, 3.0f);
            processStopped();
        }

        /** Quavers, one note, octave 4, no rests, the case's pitch-class
            parameters, four beats, no thru, no swing; the case's chords alone. */
        static void writeState (juce::XmlElement& state, const LiveChordsCase& c)
        {
            for (auto* param : state.getChildWithTagNameIterator ("PARAM"))
            {
                const auto id = param->getStringAttribute ("id");
                float value = -1.0f;

                if (id.startsWith ("l.") && ! id.startsWith ("l.leg") && id != "l.rest")
                    value = id == "l.q" ? 127.0f : 0.0f;
                else if (id == "l.rest")
                    value = 0.0f;
                else if (id.startsWith ("l.leg"))
                    value = 100.0f;
                else if (id.startsWith ("n."))
                    value = std::find_if (c.pitchClassesOn.begin(), c.pitchClassesOn.end(),
                                          [&id] (const char* on) { return id == on; }) != c.pitchClassesOn.end() ? 127.0f : 0.0f;
                else if (id.startsWith ("p."))
                    value = id == "p.1" ? 127.0f : 0.0f;
                else if (id.startsWith ("o."))
                    value = id == "o.4" ? 127.0f : 0.0f;
                else if (id == "looplength")
                    value = 4.0f;
                else if (id == "loopMode" || id == "thru" || id == "ccOnly" || id == "key")
                    value = 0.0f;
                else if (id == "swingamount")
                    value = 0.5f;

                if (value >= 0.0f)
                    param->setAttribute ("value", value);
            }

            for (int i = state.getNumAttributes(); --i >= 0;)
            {
                const auto name = state.getAttributeName (i);
                if (name.startsWith ("chord") || name == "crds" || name == "selC")
                    state.removeAttribute (name);
            }

            for (const auto& [key, text] : c.chordKeys)
                state.setAttribute (key, text);
            state.setAttribute ("crds", c.chordList);
            state.setAttribute ("selC", 0);
        }

        void processStopped()
        {
            playHead.setPlaying (120.0, sampleRate, position, false);
            processOneBlock (*instance, blockSize);
        }

        /** Plays one pass of the loop from the current position and returns the
            (quaver of the pass, note) of every note-on. In Trigger a key is
            pressed in the middle of each quaver and let go before the next. */
        std::vector<std::pair<int, int>> playPass (LiveChordsMode mode)
        {
            std::vector<std::pair<int, int>> noteOns;
            const auto passStart = position;

            for (const auto end = position + samplesPerPass; position < end; position += blockSize)
            {
                juce::MidiBuffer input;
                if (mode == LiveChordsMode::trigger)
                {
                    for (juce::int64 q = passStart; q < end; q += samplesPerQuaver)
                    {
                        const auto press = q + samplesPerQuaver / 2, release = q + samplesPerQuaver * 3 / 4;
                        if (press >= position && press < position + blockSize)
                            input.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), (int) (press - position));
                        if (release >= position && release < position + blockSize)
                            input.addEvent (juce::MidiMessage::noteOff (1, 60), (int) (release - position));
                    }
                }

                playHead.setPlaying (120.0, sampleRate, position, true);
                for (const auto m : processOneBlock (*instance, blockSize, input))
                {
                    if (! m.getMessage().isNoteOn())
                        continue;
                    // A quarter of a quaver of leeway: steps fall on the quaver's
                    // first sample or the next, Trigger's keys in the middle.
                    const auto sample = position + m.samplePosition - passStart;
                    noteOns.emplace_back ((int) ((sample + samplesPerQuaver / 4) / samplesPerQuaver),
                                          m.getMessage().getNoteNumber());
                }
            }

            return noteOns;
        }

        /** What one pass must give: one note a quaver, as the state says. */
        static std::vector<std::pair<int, int>> expectedPass (const std::array<int, 8>& pitches)
        {
            std::vector<std::pair<int, int>> expected;
            for (int q = 0; q < quaversPerPass; ++q)
                expected.emplace_back (q, pitches[(size_t) q]);
            return expected;
        }

        void moveParameters (const LiveChordsCase& c)
        {
            for (const auto& [name, value] : c.moves)
                setPlain (*instance, name, value, 0.0f, 127.0f);
        }

        Loader loader { GetParam() };
        std::unique_ptr<juce::AudioPluginInstance> instance;
        TestPlayHead playHead;
        juce::int64 position = 0;
    };
}

TEST_P (HostLiveChords, EveryModeDrawsFromTheRestoredChordsAndThePitchClassesMovedSince)
{
    for (const auto& c : liveChordsCases)
    {
        for (const auto mode : { LiveChordsMode::loop, LiveChordsMode::freestyle, LiveChordsMode::trigger })
        {
            SCOPED_TRACE (std::string (formatName (GetParam())) + ", " + liveChordsModeName (mode) + ": " + c.what);
            start (c, mode);
            if (HasFatalFailure())
                return;

            std::vector<std::pair<int, int>> first, second;

            if (mode == LiveChordsMode::loop)
            {
                // The loop made from the restored state, played from its start;
                // after the moves, the loop made again (the same tables make
                // the same loop: without moves it plays once more).
                ASSERT_TRUE (generateAndWait (*instance, [this] { processStopped(); })) << "no new loop came";
                std::thread audio ([&] { first = playPass (mode); });
                audio.join();

                position = 0;
                if (! c.moves.empty())
                {
                    moveParameters (c);
                    ASSERT_TRUE (generateAndWait (*instance, [this] { processStopped(); })) << "no new loop came";
                }
                processStopped();
                std::thread again ([&] { second = playPass (mode); });
                again.join();
            }
            else
            {
                // Both passes on the host's audio thread, as in an export; the
                // moves come between two of its blocks, at the loop's end.
                std::thread audio ([&]
                {
                    first = playPass (mode);
                    moveParameters (c);
                    second = playPass (mode);
                });
                audio.join();
            }

            EXPECT_EQ (first, expectedPass (c.firstPass));
            EXPECT_EQ (second, expectedPass (c.secondPass));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostLiveChords,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
