// The processor's parameters, read directly from the processor.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/KeyList.h"
#include "ProcessorProbe.h"
#include "TestEnvironment.h"

namespace
{
    // Each test builds a fresh processor in the MIDI-effect flavour. Members are constructed in
    // declaration order and destroyed in reverse, so the test folders exist before the processor
    // is made and outlive it.
    class ParameterSetTest  : public ::testing::Test
    {
    protected:
        // Throws rather than returning null, so a misspelt id fails the test with the id in the
        // message instead of dereferencing nullptr.
        juce::RangedAudioParameter& param (const char* id)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            if (p == nullptr)
                throw std::runtime_error (std::string ("no parameter ") + id);
            return *p;
        }

        // Takes a plain value in the parameter's own units and maps it to 0..1 through that
        // parameter's range before notifying.
        void setPlain (const char* id, float value)
        {
            auto& p = param (id);
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        ScopedTestFolders folders;
        Zelvanto3AudioProcessor processor { Zelvanto3AudioProcessor::Flavour::midiEffect };
    };
}

TEST_F (ParameterSetTest, IdsSitAtTheirHostIndexes)
{
    const auto& all = processor.getParameters();
    // The table below only checks sampled positions, so this count is what catches a parameter
    // added or removed after the last sampled index.
    ASSERT_EQ (all.size(), 116);

    // The ids are not contiguous by family: p.1 to p.5 sit at 33 to 37, but p.6 to p.16 come after
    // "key" at 105 to 115. That makes p.16 the last of the 116 entries.
    const std::pair<int, const char*> byIndex[] = {
        { 0, "generate" }, { 1, "loopMode" }, { 2, "l.dsq" }, { 17, "l.b" }, { 18, "l.rest" },
        { 19, "l.leg.low" }, { 20, "l.leg.high" }, { 21, "n.c" }, { 32, "n.b" }, { 33, "p.1" },
        { 37, "p.5" }, { 38, "o.0" }, { 47, "o.9" }, { 48, "cc.1.c" }, { 51, "cc.1.de" },
        { 76, "cc.8.c" }, { 80, "mod.c" }, { 84, "pitch.c" }, { 87, "pitch.de" },
        { 88, "looplength" }, { 89, "snaplooplength" }, { 90, "internalupdater" }, { 91, "synthgain" },
        { 92, "macro1" }, { 99, "macro8" }, { 100, "swingamount" }, { 101, "swingdivision" },
        { 102, "ccOnly" }, { 103, "thru" }, { 104, "key" }, { 105, "p.6" }, { 115, "p.16" } };

    for (auto& [index, id] : byIndex)
    {
        // Every sampled slot must hold a ranged parameter; a null cast stops this test before the
        // id comparison.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), id) << "index " << index;
    }
}

TEST_F (ParameterSetTest, NamesLabelsRangesAndFlags)
{
    // Each start, end and interval is a plain-unit range value. Among the rows below, only the
    // legato pair is flagged meta.
    struct Case { const char* id; const char* name; const char* label; float start, end, interval; bool meta; };
    const Case cases[] = {
        { "generate",        "Generate",             "",      0, 1, 0, false },
        { "l.dsqd",          "Demisemiquaver.",      "",      0, 127, 0, false },
        { "l.leg.low",       "Legato Min",           "",      0, 127, 0, true },
        { "l.leg.high",      "Legato Max",           "",      0, 127, 0, true },
        { "n.g",             "G.",                   "",      0, 127, 0, false },
        { "n.gs",            "G#",                   "",      0, 127, 0, false },
        { "p.1",             "1 Note",               "",      0, 127, 0, false },
        { "p.12",            "12 Notes",             "",      0, 127, 0, false },
        { "o.7",             "Octave 7",             "",      0, 127, 0, false },
        { "cc.3.de",         "CC3 Glide Defaults",   "",      0, 1, 0, false },
        { "cc.8.g",          "CC8 Glide Chance",     "",      0, 127, 0, false },
        { "mod.d",           "Mod Default Value",    "",      0, 127, 0, false },
        { "pitch.c",         "Pitch Chance",         "",      0, 127, 0, false },
        { "looplength",      "Loop Length",          "Beats", 1, 128, 1, false },
        { "internalupdater", "internalupdater",      "",      1, 100, 1, false },
        { "synthgain",       "Synth Gain",           "dB",    -40, 0, 0, false },
        { "swingamount",     "Swing Amount",         "",      0.5f, 0.75f, 0, false },
        { "key",             "Song Key",             "",      0, 33, 0, false },
    };

    for (auto& c : cases)
    {
        auto& p = param (c.id);
        const auto& range = p.getNormalisableRange();
        // A length limit of 100 is large enough that full names are compared, not truncated ones.
        EXPECT_EQ (p.getName (100), c.name) << c.id;
        EXPECT_EQ (p.getLabel(), c.label) << c.id;
        EXPECT_FLOAT_EQ (range.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (range.interval, c.interval) << c.id;
        EXPECT_EQ (p.isMetaParameter(), c.meta) << c.id;
        EXPECT_TRUE (p.isAutomatable()) << c.id;
        EXPECT_FALSE (p.isDiscrete()) << c.id;
        EXPECT_FALSE (p.isBoolean()) << c.id;
    }
}

TEST_F (ParameterSetTest, DefaultsAreWhatHostsAreTold)
{
    // Every parameter not in this list is expected to default to 0.
    const std::pair<const char*, float> nonZero[] = {
        { "l.q", 127 }, { "n.c", 127 }, { "p.1", 127 }, { "o.4", 127 }, { "l.leg.low", 100 },
        { "l.leg.high", 100 }, { "looplength", 1 }, { "snaplooplength", 1 }, { "internalupdater", 1 },
        { "swingamount", 0.5f }, { "thru", 1 } };

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        const auto id = ranged->getParameterID();
        float expected = 0.0f;
        for (auto& [nonZeroId, value] : nonZero)
            if (id == nonZeroId)
                expected = value;

        // This checks the default reported to hosts, which is normalised and then mapped back to
        // plain units. The next line checks the live value right after construction; both must
        // match.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected) << id;
        EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue (id)->load(), expected) << id;
    }
}

TEST_F (ParameterSetTest, ValueTextsRoundHalvesToEven)
{
    struct Case { const char* id; float value; const char* text; };
    // Choice texts round halves to even. For loopMode, 0.5 becomes 0 ("Loop"), while 1.5 and 2.5
    // both become 2 ("Trigger"). For key, 32.5 becomes 32 ("Bb Minor"). Numeric parameters show
    // their normalised position with two decimals, not their plain value. For example, synthgain
    // at -10 on the range -40..0 is 30/40, which shows as "0.75". The looplength minimum shows as
    // "0.00".
    const Case cases[] = {
        { "loopMode",      0.0f,  "Loop" },
        { "loopMode",      0.5f,  "Loop" },
        { "loopMode",      1.0f,  "Freestyle" },
        { "loopMode",      1.5f,  "Trigger" },
        { "loopMode",      2.5f,  "Trigger" },
        { "loopMode",      3.0f,  "Off" },
        { "swingdivision", 0.5f,  "16th" },
        { "swingdivision", 1.0f,  "8th" },
        { "thru",          1.0f,  "On" },
        { "thru",          0.5f,  "Off" },
        { "ccOnly",        0.0f,  "Off" },
        { "ccOnly",        0.5f,  "Off" },
        { "ccOnly",        0.75f, "On" },
        { "key",           0.0f,  "C Major" },
        { "key",           32.5f, "Bb Minor" },
        { "key",           33.0f, "B Minor" },
        { "l.q",           127.0f, "1.00" },
        { "l.q",           63.5f, "0.50" },
        { "synthgain",     0.0f,  "1.00" },
        { "synthgain",     -10.0f, "0.75" },
        { "looplength",    1.0f,  "0.00" },
        { "swingamount",   0.625f, "0.50" },
    };

    for (auto& c : cases)
    {
        auto& p = param (c.id);
        // Each case is checked with a generous limit and with 0, which is treated as no limit;
        // both must give the same text.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 1024), c.text) << c.id << " at " << c.value;
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 0), c.text) << c.id << " with no length limit";
    }

    // Hosts with short display fields get the start of the text, never a crash.
    EXPECT_EQ (param ("loopMode").getText (param ("loopMode").convertTo0to1 (1.0f), 4), "Free");
}

TEST_F (ParameterSetTest, HostTextIsReadAsAPlainNumberAndLimited)
{
    struct Case { const char* id; const char* text; float expected; };
    // Text is parsed as a plain number and clamped to the range. Text that is not a number lands
    // on the range start: 0 for l.c and 1 for looplength. Values are also snapped to the interval,
    // so looplength "16.4" becomes 16.
    const Case cases[] = {
        { "l.c",        "64",    64.0f },
        { "l.c",        "200",   127.0f },
        { "l.c",        "-5",    0.0f },
        { "l.c",        "abc",   0.0f },
        { "looplength", "abc",   1.0f },
        { "looplength", "16",    16.0f },
        { "looplength", "16.4",  16.0f },
        { "looplength", "999",   128.0f },
        { "synthgain",  "-12.5", -12.5f },
        { "swingamount", "0.6",  0.6f },
    };

    for (auto& c : cases)
    {
        auto& p = param (c.id);
        p.setValueNotifyingHost (p.getValueForText (c.text));
        // The tolerance absorbs float error from the plain to normalised to plain round trip for
        // fractional values such as 0.6 and -12.5.
        EXPECT_NEAR (processor.getValueTreeState().getRawParameterValue (c.id)->load(), c.expected, 1.0e-4f)
            << c.id << " from \"" << c.text << "\"";
    }
}

TEST_F (ParameterSetTest, WholeNumberParametersSnapWithHalvesGoingUp)
{
    struct Case { const char* id; float normalised; float expected; };
    // Normalised values snap to whole numbers with halves going up, unlike the text rounding
    // above. For looplength on 1..128, 0.5 gives 1 + 0.5 × 127 = 64.5, which becomes 65. Inputs
    // outside 0..1 clamp to the ends of the range. For internalupdater on 1..100, 0.01 gives 1 +
    // 0.01 × 99 = 1.99, which snaps to 2.
    const Case cases[] = {
        { "looplength",      0.5f,  65.0f },
        { "looplength",      0.0f,  1.0f },
        { "looplength",      1.0f,  128.0f },
        { "looplength",      1.5f,  128.0f },
        { "looplength",      -1.0f, 1.0f },
        { "internalupdater", 0.01f, 2.0f },
    };

    for (auto& c : cases)
    {
        param (c.id).setValueNotifyingHost (c.normalised);
        EXPECT_FLOAT_EQ (processor.getValueTreeState().getRawParameterValue (c.id)->load(), c.expected)
            << c.id << " at " << c.normalised;
    }

    // The loop-length range read through ProcessorProbe must agree with the looplength parameter's
    // range of 1..128 in steps of 1.
    const auto loopLengthRange = ProcessorProbe::getLoopLengthRange (processor);
    EXPECT_FLOAT_EQ (loopLengthRange.start, 1.0f);
    EXPECT_FLOAT_EQ (loopLengthRange.end, 128.0f);
    EXPECT_FLOAT_EQ (loopLengthRange.interval, 1.0f);
}

TEST (KeyListTest, NamesCodesAndLookup)
{
    const auto keys = KeyList::createKeyList();
    // There are 34 keys: major keys at indexes 0 to 16 and minor keys at 17 to 33, with sharp and
    // flat spellings kept as separate entries.
    ASSERT_EQ (keys.size(), 34);

    struct Case { int index; const char* name; int code; };
    // A stored code is not the list index. For example, C# Major sits at index 1 with code 2,
    // while Db Major sits at index 2 with code 24.
    const Case cases[] = {
        { 0, "C Major", 0 }, { 1, "C# Major", 2 }, { 2, "Db Major", 24 }, { 5, "Eb Major", 25 },
        { 9, "Gb Major", 26 }, { 12, "Ab Major", 27 }, { 15, "Bb Major", 28 }, { 16, "B Major", 22 },
        { 17, "C Minor", 1 }, { 19, "Db Minor", 29 }, { 29, "Ab Minor", 32 }, { 32, "Bb Minor", 33 },
        { 33, "B Minor", 23 } };

    for (auto& c : cases)
    {
        EXPECT_EQ (keys[c.index].name, c.name);
        EXPECT_EQ (keys[c.index].storedCode, c.code) << c.name;
        EXPECT_EQ (getKeyName (c.index), c.name);
    }

    juce::Array<int> codes;
    for (auto& k : keys)
        codes.addIfNotAlreadyThere (k.storedCode);
    // Duplicates are skipped when codes are collected, so a size of 34 proves no two keys share a
    // code.
    EXPECT_EQ (codes.size(), 34);

    // Indexes outside 0..33 on either side give the fallback name.
    EXPECT_EQ (getKeyName (-1), "NoSig");
    EXPECT_EQ (getKeyName (34), "NoSig");
}
