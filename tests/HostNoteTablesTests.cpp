// The note tables of the built binaries follow what a host does: automation
// inside an offline render, and a program change that replaces the chords.

#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "HostBlockFixture.h"

using namespace PluginTestHost;

namespace
{
    class HostNoteTables  : public HostBlockFixture<Format>
    {
    protected:
        HostNoteTables()  : HostBlockFixture (48000.0, 500, StoppedTransport::movesOn) {}

        /** Processes blocks from the current position and keeps the note-ons, by sample. */
        void roll (juce::int64 samples, bool playing, std::vector<std::pair<juce::int64, int>>* noteOns = nullptr)
        {
            for (const auto end = position + samples; position < end;)
            {
                const auto blockStart = position;
                for (const auto m : playBlock ({}, playing))
                    if (noteOns != nullptr && m.getMessage().isNoteOn())
                        noteOns->emplace_back (blockStart + m.samplePosition, m.getMessage().getNoteNumber());
            }
        }
    };
}

TEST_P (HostNoteTables, AutomationInAnOfflineRenderTakesEffectFromTheNextStep)
{
    // An export: blocks as fast as they can be made, the plug-in told so.
    instance->releaseResources();
    instance->setNonRealtime (true);
    instance->prepareToPlay (sampleRate, blockSize);

    // Freestyle in semiquavers (6000 samples at 120 BPM), one note, octave 4,
    // only C: every step is a 48.
    for (const auto* length : { "Demisemiquaver", "Demisemiquaver.", "Semiquaver3", "Semiquaver.", "Quaver3", "Quaver",
                                "Quaver.", "Crotchet3", "Crotchet", "Crotchet.", "Minim3", "Minim", "Minim.", "Breve3", "Breve" })
        setPlain (*instance, length, 0.0f, 0.0f, 127.0f);
    setPlain (*instance, "Semiquaver", 127.0f, 0.0f, 127.0f);
    setPlain (*instance, "Loop Mode", 1.0f, 0.0f, 3.0f);

    std::vector<std::pair<juce::int64, int>> noteOns;
    const juce::int64 change = 2 * (juce::int64) sampleRate;
    roll (change, true, &noteOns);

    // At 2 s, between two blocks, the host turns C off and E on.
    setPlain (*instance, "C", 0.0f, 0.0f, 127.0f);
    setPlain (*instance, "E", 127.0f, 0.0f, 127.0f);
    roll (change, true, &noteOns);

    std::map<int, int> before, after;
    for (const auto& [sample, note] : noteOns)
        ++(sample < change ? before : after)[note];

    EXPECT_EQ (before, (std::map<int, int> { { 48, 16 } })) << formatName (GetParam());
    // Every step from the change on draws from the new table: 2 s of
    // semiquavers either side, the first on the change's own sample.
    EXPECT_EQ (after, (std::map<int, int> { { 52, 16 } })) << formatName (GetParam());
}

TEST_P (HostNoteTables, AProgramChangeLeavesNoChordOfTheProgramBefore)
{
    // The programs in the order the format lists them (the VST2 has "Init" at
    // 0 and "Four Chord Track" at 3).
    const auto programNamed = [this] (const juce::String& name)
    {
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            if (instance->getProgramName (i) == name)
                return i;
        return -1;
    };
    const auto fourChords = programNamed ("Four Chord Track"), init = programNamed ("Init");
    ASSERT_GE (fourChords, 0);
    ASSERT_GE (init, 0);

    // Four chords, one bar each; then playing a while, then "Init" (only C).
    instance->setCurrentProgram (fourChords);
    roll (2 * (juce::int64) sampleRate, true);
    instance->setCurrentProgram (init);
    roll (blockSize, false);

    setPlain (*instance, "Loop Length", 16.0f, 1.0f, 128.0f);
    setPlain (*instance, "Loop Mode", 0.0f, 0.0f, 3.0f);
    ASSERT_TRUE (generateAndWait (*instance, [this] { roll (blockSize, false); })) << "no new loop came";

    // The new loop, played once through: 16 beats at 120 BPM.
    std::vector<std::pair<juce::int64, int>> noteOns;
    position = 0;
    roll (8 * (juce::int64) sampleRate, true, &noteOns);

    std::map<int, std::map<int, int>> pitchClassesPerBar;
    for (const auto& [sample, note] : noteOns)
        ++pitchClassesPerBar[(int) (sample / (2 * (juce::int64) sampleRate))][note % 12];

    // Init's quavers, all on C: 8 a bar.
    const std::map<int, std::map<int, int>> onlyC { { 0, { { 0, 8 } } }, { 1, { { 0, 8 } } },
                                                    { 2, { { 0, 8 } } }, { 3, { { 0, 8 } } } };
    EXPECT_EQ (pitchClassesPerBar, onlyC) << formatName (GetParam());
}

INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostNoteTables,
                          ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
