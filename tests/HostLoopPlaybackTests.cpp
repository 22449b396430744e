// A loop generated in the built plug-in and played against a host's play head.

#include <gtest/gtest.h>

#include "PluginTestHost.h"

using namespace PluginTestHost;

namespace
{
    // Runs the built plug-in in each format, sample rate and block size against a test play head
    // at 120 BPM: it generates a four-beat quaver loop while stopped, then rolls the transport
    // block by block and checks the note-ons' timing, pitch class and channel and that notes end.
    // The fixture keeps one sample position, shared by stopped and rolling blocks, and a NoteState
    // that every outgoing message updates, so sounding-note counts carry across calls. Each test
    // calls generateQuaverLoop first; only roll moves the position, and a test may set it directly
    // to jump.
    struct Setup
    {
        Format format;
        double sampleRate;
        int blockSize;
    };

    std::string setupName (const ::testing::TestParamInfo<Setup>& info)
    {
        // The rate is cast to int, so a 44100 Hz VST3 run at 32 samples gets a name like the
        // format's name followed by "_44100_32".
        return std::string (formatName (info.param.format)) + "_" + std::to_string ((int) info.param.sampleRate)
               + "_" + std::to_string (info.param.blockSize);
    }

    struct Event
    {
        juce::int64 sample;
        juce::MidiMessage message;
    };

    class HostLoopPlayback  : public ::testing::TestWithParam<Setup>
    {
    protected:
        void SetUp() override
        {
            juce::String error;
            instance = loader.create (GetParam().sampleRate, GetParam().blockSize, error);
            // A failed ASSERT here ends SetUp and skips the test body, which is why TearDown
            // checks for a null instance.
            ASSERT_NE (instance, nullptr) << error;

            instance->enableAllBuses();
            instance->setPlayHead (&playHead);
            instance->prepareToPlay (GetParam().sampleRate, GetParam().blockSize);
        }

        void TearDown() override
        {
            if (instance != nullptr)
                instance->releaseResources();
        }

        /** Quavers of one pitch class in one octave, one voice, no lanes: a known loop. */
        void generateQuaverLoop (int beats)
        {
            setPlain (*instance, "Quaver", 127.0f, 0.0f, 127.0f);
            setPlain (*instance, "Loop Length", (float) beats, 1.0f, 128.0f);
            setPlain (*instance, "Loop Mode", 0.0f, 0.0f, 3.0f);

            // Stopped blocks are run before and after generating, at position 0, so the new loop
            // is in place before any rolling.
            playHead.setPlaying (120.0, GetParam().sampleRate, 0, false);
            processStopped (4);
            EXPECT_TRUE (generateAndWait (*instance, [this] { processStopped (1); })) << "no new loop came";
            processStopped (4);
        }

        void processStopped (int blocks)
        {
            for (int b = 0; b < blocks; ++b)
            {
                // The position is not advanced here: stopped blocks all report the same place, and
                // only roll moves it on.
                playHead.setPlaying (120.0, GetParam().sampleRate, position, false);
                for (const auto m : processOneBlock (*instance, GetParam().blockSize))
                    notes.apply (m.getMessage());
            }
        }

        /** Rolls the transport for `samples` from the current position and returns what came out. */
        std::vector<Event> roll (juce::int64 samples)
        {
            std::vector<Event> out;
            const auto blockSize = GetParam().blockSize;
            const auto end = position + samples;

            // Whole blocks are processed, so the position can overshoot `end`: at 44100 Hz with
            // 1024-sample blocks, roll(5512) runs 6 blocks and leaves the position at 6144.
            while (position < end)
            {
                playHead.setPlaying (120.0, GetParam().sampleRate, position, true);
                for (const auto m : processOneBlock (*instance, blockSize))
                {
                    EXPECT_LT (m.samplePosition, blockSize);
                    // The absolute sample is the block's start plus the event's offset, which the
                    // previous check keeps inside the block.
                    out.push_back ({ position + m.samplePosition, m.getMessage() });
                    notes.apply (m.getMessage());
                }
                position += blockSize;
            }
            return out;
        }

        // At 120 BPM a beat is half a second and a quaver a quarter: 11025 samples at 44100 Hz,
        // 24000 at 96000 Hz.
        juce::int64 samplesPerQuaver() const  { return (juce::int64) (GetParam().sampleRate * 0.25); }

        Loader loader { GetParam().format };
        std::unique_ptr<juce::AudioPluginInstance> instance;
        TestPlayHead playHead;
        juce::int64 position = 0;
        NoteState notes;
    };
}

TEST_P (HostLoopPlayback, PlaysTheLoopOnTimeOverSeveralPassesAndStopsClean)
{
    generateQuaverLoop (4);

    const auto bar = samplesPerQuaver() * 8;
    // Three bars at 44100 Hz are 264600 samples, but 1024-sample blocks roll to 265216, so later
    // events are filtered out below.
    const auto out = roll (bar * 3);

    std::vector<juce::int64> noteOns;
    for (auto& e : out)
    {
        EXPECT_EQ (e.message.getChannel(), 1);
        if (e.message.isNoteOn() && e.sample < bar * 3)
        {
            noteOns.push_back (e.sample);
            EXPECT_EQ (e.message.getNoteNumber() % 12, 0);
        }
    }

    // Eight quavers a bar, three bars, each within a sample of its place.
    ASSERT_EQ (noteOns.size(), 24u);
    // Note k is due k quarter seconds in, allowing one sample of error either way.
    for (size_t k = 0; k < noteOns.size(); ++k)
        EXPECT_NEAR ((double) noteOns[k], (double) k * GetParam().sampleRate * 0.25, 1.0) << "note " << k;

    // Every note-on got its note-off before the next one.
    EXPECT_LE (notes.sounding(), 1);

    // Stopping the transport ends whatever still sounds.
    processStopped (1);
    EXPECT_EQ (notes.sounding(), 0);
}

TEST_P (HostLoopPlayback, ModeChangeLeavesNoNoteSounding)
{
    generateQuaverLoop (4);

    // Stop in the middle of a note: the first quaver sounds for most of its step.
    roll (samplesPerQuaver() / 2);
    // Half a quaver in, only the first quaver's note is still sounding.
    ASSERT_EQ (notes.sounding(), 1);

    // Sets Loop Mode to 3, the top of its 0 to 3 range, while that note is held.
    setPlain (*instance, "Loop Mode", 3.0f, 0.0f, 3.0f);
    const auto afterSwitch = roll (samplesPerQuaver() * 4);
    EXPECT_EQ (notes.sounding(), 0);

    for (auto& e : afterSwitch)
        EXPECT_FALSE (e.message.isNoteOn());
}

TEST_P (HostLoopPlayback, AJumpOfThePlayHeadKeepsTheLoopInPlace)
{
    generateQuaverLoop (4);
    roll (samplesPerQuaver() * 3 + samplesPerQuaver() / 2);

    // A click on the ruler: back to just before the second quaver of bar 6.
    position = samplesPerQuaver() * 8 * 5 + samplesPerQuaver() - GetParam().blockSize * 3;
    const auto out = roll (samplesPerQuaver() * 4);

    std::vector<juce::int64> noteOns;
    for (auto& e : out)
        if (e.message.isNoteOn())
            noteOns.push_back (e.sample);

    ASSERT_GE (noteOns.size(), 3u);
    for (auto sample : noteOns)
    {
        const auto quavers = (double) sample / (GetParam().sampleRate * 0.25);
        // The tolerance is one sample, expressed in quavers.
        EXPECT_NEAR (quavers, std::round (quavers), 1.0 / (GetParam().sampleRate * 0.25)) << sample;
    }

    EXPECT_LE (notes.sounding(), 1);
    processStopped (1);
    EXPECT_EQ (notes.sounding(), 0);
}

// Three formats times two rates times four block sizes make 24 setups.
INSTANTIATE_TEST_SUITE_P (BuiltBinaries, HostLoopPlayback,
                          ::testing::ValuesIn ([]
                          {
                              std::vector<Setup> setups;
                              for (auto format : { Format::lv2, Format::vst2, Format::vst3 })
                                  for (auto rate : { 44100.0, 96000.0 })
                                      for (auto block : { 32, 64, 512, 1024 })
                                          setups.push_back ({ format, rate, block });
                              return setups;
                          }()),
                          setupName);
