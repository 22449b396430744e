// What a restore mends, from a host's chunk or from a preset file: a parameter
// value outside its range is held to the range as the framework's own restore
// holds it, a value that is no number takes the parameter's default, an
// unusable time signature or resolution is mended, and the user is told what
// each became, in the window and in the log.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/platform/DataFolders.h"
#include "CapturedMessages.h"
#include "HostThreadRestore.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include <functional>
#include <memory>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    /** One saved value and what a restore makes of it. Ranges: "n.e" 0 to 127,
        "looplength" 1 to 128 in whole beats, "synthgain" -40 to 0, "swingamount"
        0.5 to 0.75, "loopMode" 0 to 3, "key" 0 to 33; every default here is the
        range's start. */
    struct ValueCase
    {
        // Each id is found in the state as the PARAM child whose "id" attribute matches, so an id
        // with no such child ends the case early in setValue.
        const char* id;
        const char* saved;      // the PARAM's "value" as written
        float restored;         // the parameter's value afterwards
        const char* held;       // the line naming it as held to its range, or null
        const char* leftOut;    // the line naming it as left out, or null
    };

    // Every case is used twice, once restored from a host and once loaded as a preset. Both null
    // means no ERROR line at all, as for "64" and "127.00001". The expected text shows the value
    // as parsed rather than as written: "1e999" is told as inf, "1e30" as 1e+30, and
    // "1e-99999999999" as 0.
    const ValueCase valueCases[] = {
        { "n.e",         "130",       127.0f,  "\"n.e\" 130 became 127",                nullptr },
        { "n.e",         "-3",        0.0f,    "\"n.e\" -3 became 0",                   nullptr },
        { "n.e",         "64",        64.0f,   nullptr,                                 nullptr },
        { "n.e",         "127.00001", 127.0f,  nullptr,                                 nullptr },   // only rounding put it there
        { "looplength",  "300",       128.0f,  "\"looplength\" 300 became 128",         nullptr },
        { "looplength",  "-5",        1.0f,    "\"looplength\" -5 became 1",            nullptr },
        { "looplength",  "0.4",       1.0f,    "\"looplength\" 0.4 became 1",           nullptr },
        { "looplength",  "9.4",       9.0f,    nullptr,                                 nullptr },   // in range: snapped to a step, as always
        { "looplength",  "1e999",     128.0f,  "\"looplength\" inf became 128",         nullptr },
        { "looplength",  "-1e99999999999", 1.0f, "\"looplength\" -inf became 1",         nullptr },   // an exponent past any int
        { "looplength",  "1e-99999999999", 1.0f, "\"looplength\" 0 became 1",           nullptr },
        { "synthgain",   "-100",      -40.0f,  "\"synthgain\" -100 became -40",         nullptr },
        { "synthgain",   "-inf",      -40.0f,  "\"synthgain\" -inf became -40",         nullptr },
        { "swingamount", "Infinity",  0.75f,   "\"swingamount\" inf became 0.75",       nullptr },
        { "swingamount", "0.8",       0.75f,   "\"swingamount\" 0.8 became 0.75",       nullptr },
        { "loopMode",    "7",         3.0f,    "\"loopMode\" 7 became 3",               nullptr },
        { "key",         "1e30",      33.0f,   "\"key\" 1e+30 became 33",               nullptr },
        { "n.e",         "abc",       0.0f,    nullptr, "the value of \"n.e\" is not a number" },
        { "n.e",         "",          0.0f,    nullptr, "the value of \"n.e\" is not a number" },
        { "n.e",         "nan",       0.0f,    nullptr, "the value of \"n.e\" is not a number" },
        { "n.e",         "-NaN",      0.0f,    nullptr, "the value of \"n.e\" is not a number" },
        { "n.e",         "12abc",     0.0f,    nullptr, "the value of \"n.e\" is not a number" },
    };

    /** One saved time signature and resolution, what the state holds afterwards
        and what the user is told (empty: nothing). */
    struct TimingCase
    {
        // These are written as attributes on the state's root as raw text, so strings such as
        // "lots" and "nan" reach the restore unchanged.
        const char* nume;
        const char* deno;
        const char* ppq;
        // Compared with timeSignature(), as "nume/deno".
        const char* restored;
        // Given without the "ERROR: " prefix, which the test adds.
        const char* told;
    };

    // Every case, mended or not, must leave ppq at 960. A bad part keeps the good one: "0/8"
    // becomes 4/8. When both are mended, as with "1001/0" at "nan", one line tells both, joined by
    // "; ".
    const TimingCase timingCases[] = {
        { "0", "8", "960.0", "4/8", "The saved time signature was not usable and was set to 4/8" },
        { "7", "lots", "960.0", "7/4", "The saved time signature was not usable and was set to 7/4" },
        { "7", "8", "-1", "7/8", "The saved resolution (\"ppq\") was not usable and was set to 960 ticks per "
                                 "quarter note; the time signature stays 7/8" },
        { "3", "16", "1e999", "3/16", "The saved resolution (\"ppq\") was not usable and was set to 960 ticks per "
                                      "quarter note; the time signature stays 3/16" },
        { "1001", "0", "nan", "4/4", "The saved time signature was not usable and was set to 4/4; the saved "
                                     "resolution (\"ppq\") was not usable and was set to 960 ticks per quarter note" },
        { "7", "8", "960.0", "7/8", "" },
    };

    // Builds the bytes a host hands back: two ints, the state as single-line XML without a header,
    // then a zero byte.
    juce::MemoryBlock chunkOf (const juce::XmlElement& state)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        // Placeholder for the length. It is patched once the text's size is known, so it must take
        // its four bytes here first.
        out.writeInt (0);
        state.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
        out.writeByte (0);
        // Flushed so the block holds every byte before its size is read.
        out.flush();

        // The length of the XML text alone is the size minus the two 4-byte ints and the
        // terminating byte. For example, 100 bytes of text make a 109-byte block, giving 100. The
        // swap keeps the patched bytes in the same little-endian order writeInt used.
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) block.getSize() - 9);
        // Overwrites the placeholder at offset 4.
        block.copyFrom (&length, 4, 4);
        return block;
    }

    // Each test gets fresh folders, a fresh processor and a base state built from that processor.
    class RestoreRepair  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Factory presets as installed, with "Init" among them.
            juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (folders.factory);
            processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect);

            // A state unlike the defaults where a case's damage might hide.
            for (const auto& [id, value] : { std::pair { "n.e", 50.0f }, { "l.c", 33.0f }, { "key", 7.0f } })
            {
                // The raw value is mapped into 0 to 1 before it is set; for "n.e", 50 in 0 to 127
                // maps to about 0.394.
                auto* parameter = processor->getValueTreeState().getParameter (id);
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            }

            // The base comes from the processor's own save, so each case damages a real, complete
            // state in exactly one place. If parsing fails, the fatal failure in SetUp keeps the
            // test body from running.
            const auto saved = savedChunk (*processor);
            base = juce::parseXML (chunkText (saved));
            ASSERT_NE (base, nullptr);
            base->removeAttribute ("preset.name");
        }

        /** The base state with `change` made to it. */
        std::unique_ptr<juce::XmlElement> stateWith (const std::function<void (juce::XmlElement&)>& change) const
        {
            // A copy, so base stays the same across every case of a loop.
            auto state = std::make_unique<juce::XmlElement> (*base);
            change (*state);
            return state;
        }

        /** Restores `state` as a host does, on a thread of its own. */
        void restoreFromHost (const juce::XmlElement& state)
        {
            // A failure here returns only from this helper; the calling test goes on to its
            // checks.
            ASSERT_TRUE (restoreOnHostThread (*processor, chunkOf (state)));
        }

        /** Writes `state` as the user preset `name` and loads it as the preset
            browser does. */
        void loadAsPreset (juce::XmlElement state, const juce::String& name)
        {
            // The state is taken by value, so naming it does not touch the caller's copy.
            state.setAttribute ("presetname", name);
            ASSERT_TRUE (presetFile (name).replaceWithText (state.toString()));

            auto& presets = processor->getPresetManager();
            // The rescan comes before the lookup so the file just written is in the list. A
            // negative index means the name was not found, and the assertion stops before
            // loadPreset could be given it.
            presets.scanPresets();
            const auto index = presets.getPresetByName (name).index;
            ASSERT_GE (index, 0) << name;
            presets.loadPreset (index);
            ASSERT_EQ (presets.getCurrentPreset().name, name);
        }

        // The folder is created on each call so the write has somewhere to go. The same path is
        // what the log is expected to name.
        static juce::File presetFile (const juce::String& name)
        {
            const auto folder = DataFolders::getUserPresetFolder();
            folder.createDirectory();
            return folder.getChildFile (name + ".zv3pre");
        }

        float valueOf (const char* id) const
        {
            // The raw parameter value is in the parameter's own units, so it compares directly
            // with the cases' ranges, e.g. 127 rather than 1.
            return processor->getValueTreeState().getRawParameterValue (id)->load();
        }

        /** The time signature the state holds now. */
        juce::String timeSignature() const
        {
            const auto& state = processor->getValueTreeState().state;
            // For example "7/8", read from the tree after the restore.
            return state["nume"].toString() + "/" + state["deno"].toString();
        }

        // Keeps only the "ERROR: " lines, in order, so other log output cannot upset the
        // comparison.
        static juce::StringArray errorLines (const juce::StringArray& lines)
        {
            juce::StringArray errors;
            for (const auto& line : lines)
                if (line.startsWith ("ERROR: "))
                    errors.add (line);
            return errors;
        }

        // Declared first, so it is destroyed last, after the processor and base are gone.
        ScopedTestFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<juce::XmlElement> base;
    };

    void setValue (juce::XmlElement& state, const char* id, const char* value)
    {
        // A missing PARAM makes the assertion return from here before the null is used.
        auto* parameter = state.getChildByAttribute ("id", id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setAttribute ("value", value);
    }
}

TEST_F (RestoreRepair, AHostsValueOutsideItsRangeIsHeldToItAndOneThatIsNoNumberTakesItsDefault)
{
    for (const auto& c : valueCases)
    {
        SCOPED_TRACE (juce::String (c.id) + " saved as \"" + c.saved + "\"");
        const auto state = stateWith ([&c] (juce::XmlElement& s) { setValue (s, c.id, c.saved); });

        // Made inside the loop, so each case is compared only with the lines and messages its own
        // restore produced.
        LogCapture log;
        CapturedMessages shown (processor->getNotifications());
        restoreFromHost (*state);
        ASSERT_TRUE (runMessagesPostedSoFar());

        EXPECT_FLOAT_EQ (valueOf (c.id), c.restored);
        // "l.c" was set to 33 in SetUp, and checking it shows that the other saved values came
        // through around the damaged one.
        EXPECT_FLOAT_EQ (valueOf ("l.c"), 33.0f) << "the rest of the state";

        // A save holds the value the parameter took.
        const auto saved = juce::parseXML (chunkText (savedChunk (*processor)));
        ASSERT_NE (saved, nullptr);
        // The value is read back from a fresh save. For example, "130" restored as 127 must be
        // saved as 127, not 130.
        EXPECT_FLOAT_EQ ((float) saved->getChildByAttribute ("id", c.id)->getDoubleAttribute ("value"), c.restored);

        // The held line and the left-out line are each expected only when the case names one; with
        // neither, no lines are expected.
        juce::StringArray told;
        if (c.held != nullptr)
            told.add ("ERROR: The saved state held values outside their ranges; each was set to the nearest value "
                      "allowed: " + juce::String (c.held));
        if (c.leftOut != nullptr)
            told.add ("ERROR: The saved state was damaged; these parts were left out and the rest was restored: "
                      + juce::String (c.leftOut));

        // The window shows what the log says, word for word.
        EXPECT_EQ (shown.messages, told) << shown.messages.joinIntoString ("\n");
        EXPECT_EQ (errorLines (log.copyOfLines()), told) << log.copyOfLines().joinIntoString ("\n");
    }
}

TEST_F (RestoreRepair, APresetsValueOutsideItsRangeIsHeldToItAndOneThatIsNoNumberTakesItsDefault)
{
    int number = 0;
    for (const auto& c : valueCases)
    {
        SCOPED_TRACE (juce::String (c.id) + " saved as \"" + c.saved + "\"");
        // Each case gets a new name ("Values 1", "Values 2", …), so it writes its own file and the
        // lookup cannot land on an earlier case's preset.
        const auto name = "Values " + juce::String (++number);
        const auto state = stateWith ([&c] (juce::XmlElement& s) { setValue (s, c.id, c.saved); });

        LogCapture log;
        CapturedMessages shown (processor->getNotifications());
        loadAsPreset (*state, name);
        ASSERT_TRUE (runMessagesPostedSoFar());

        EXPECT_FLOAT_EQ (valueOf (c.id), c.restored);
        EXPECT_FLOAT_EQ (valueOf ("l.c"), 33.0f) << "the rest of the preset";

        // The log names the file, the window the preset.
        juce::StringArray logged, toasts;
        // The full path, because the log names the file while the window quotes the preset's name.
        const auto path = presetFile (name).getFullPathName();
        if (c.held != nullptr)
        {
            const auto what = " held values outside their ranges; each was set to the nearest value allowed: " + juce::String (c.held);
            logged.add ("ERROR: The preset " + path + what);
            toasts.add ("ERROR: The preset \"" + name + "\"" + what);
        }
        if (c.leftOut != nullptr)
        {
            const auto what = " was damaged; these parts were left out and the rest was restored: " + juce::String (c.leftOut);
            logged.add ("ERROR: The preset " + path + what);
            toasts.add ("ERROR: The preset \"" + name + "\"" + what);
        }

        EXPECT_EQ (errorLines (log.copyOfLines()), logged) << log.copyOfLines().joinIntoString ("\n");
        EXPECT_EQ (shown.messages, toasts) << shown.messages.joinIntoString ("\n");
    }
}

TEST_F (RestoreRepair, SeveralValuesHeldInOneStateAreToldInOneMessageInTheirOrder)
{
    // Written last, in this order.
    const auto state = stateWith ([] (juce::XmlElement& s)
    {
        // Each PARAM is removed and appended again, so these four come last in this order, and the
        // held message lists them in that order. "l.c" is third, yet its damaged line comes before
        // the held line. "-0.5e3" is told as -500.
        for (const auto& [id, value] : { std::pair { "n.e", "130" }, { "looplength", "300" }, { "l.c", "abc" },
                                         { "synthgain", "-0.5e3" } })
        {
            s.removeChildElement (s.getChildByAttribute ("id", id), true);
            auto* parameter = s.createNewChildElement ("PARAM");
            parameter->setAttribute ("id", id);
            parameter->setAttribute ("value", value);
        }
    });

    CapturedMessages shown (processor->getNotifications());
    restoreFromHost (*state);
    ASSERT_TRUE (runMessagesPostedSoFar());

    EXPECT_FLOAT_EQ (valueOf ("n.e"), 127.0f);
    EXPECT_FLOAT_EQ (valueOf ("looplength"), 128.0f);
    // "l.c" had 33 in the base; not being a number, it takes 0.
    EXPECT_FLOAT_EQ (valueOf ("l.c"), 0.0f);
    EXPECT_FLOAT_EQ (valueOf ("synthgain"), -40.0f);
    // "key" is untouched in this state and keeps the 7 from SetUp.
    EXPECT_FLOAT_EQ (valueOf ("key"), 7.0f);

    EXPECT_EQ (shown.messages, juce::StringArray ({
        "ERROR: The saved state was damaged; these parts were left out and the rest was restored: "
            "the value of \"l.c\" is not a number",
        "ERROR: The saved state held values outside their ranges; each was set to the nearest value allowed: "
            "\"n.e\" 130 became 127; \"looplength\" 300 became 128; \"synthgain\" -500 became -40" }))
        << shown.messages.joinIntoString ("\n");
}

TEST_F (RestoreRepair, AMendedTimeSignatureIsToldAsItBecameFromAHostAndFromAPreset)
{
    int number = 0;
    for (const auto& c : timingCases)
    {
        SCOPED_TRACE (juce::String (c.nume) + "/" + c.deno + " at " + c.ppq);
        const auto state = stateWith ([&c] (juce::XmlElement& s)
        {
            s.setAttribute ("nume", c.nume);
            s.setAttribute ("deno", c.deno);
            s.setAttribute ("ppq", c.ppq);
        });
        const juce::String told (c.told);
        // An empty told expects no lines; otherwise it expects exactly one, with the prefix added.
        const auto expected = told.isEmpty() ? juce::StringArray() : juce::StringArray ("ERROR: " + told);

        {
            SCOPED_TRACE ("from the host");
            LogCapture log;
            CapturedMessages shown (processor->getNotifications());
            restoreFromHost (*state);
            ASSERT_TRUE (runMessagesPostedSoFar());

            EXPECT_EQ (timeSignature(), c.restored);
            // 960 in every case, whether ppq was mended or valid.
            EXPECT_EQ ((double) processor->getValueTreeState().state["ppq"], 960.0);
            EXPECT_EQ (shown.messages, expected) << shown.messages.joinIntoString ("\n");
            EXPECT_EQ (errorLines (log.copyOfLines()), expected) << log.copyOfLines().joinIntoString ("\n");
        }

        {
            // The host reports its own time signature soon after: the log keeps
            // a preset's, the window does not.
            SCOPED_TRACE ("from a preset");
            LogCapture log;
            CapturedMessages shown (processor->getNotifications());
            // A new name per case, so each load reads its own file.
            loadAsPreset (*state, "Timing " + juce::String (++number));
            ASSERT_TRUE (runMessagesPostedSoFar());

            EXPECT_EQ (timeSignature(), c.restored);
            EXPECT_EQ ((double) processor->getValueTreeState().state["ppq"], 960.0);
            EXPECT_TRUE (shown.messages.isEmpty()) << shown.messages.joinIntoString ("\n");
            EXPECT_EQ (errorLines (log.copyOfLines()), expected) << log.copyOfLines().joinIntoString ("\n");
        }
    }
}
