// Saving and restoring the processor's state as a host does, and host programs.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "engine/SequenceText.h"
#include "ProcessorProbe.h"
#include "TestEnvironment.h"
#include "LogCapture.h"
#include "CapturedMessages.h"
#include "HostThreadRestore.h"
#include "editor/NotificationToast.h"
#include "editor/Toast.h"

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <vector>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;

    // Sets a parameter by its plain value: convertTo0to1 maps the value into the parameter's
    // normalised range, so a test can write 77 for "l.c" instead of a fraction. The id must name
    // an existing parameter.
    void set (Zelvanto3AudioProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Builds a chunk in the same layout the processor writes: a magic int, an int32 length, the
    // UTF-8 text and one zero byte. declaredLength only changes the length field; the real text is
    // always written in full, which lets tests declare zero, negative or oversized lengths. For
    // example, "<a/>" gives 4 + 4 + 4 + 1 = 13 bytes with a length of 4.
    juce::MemoryBlock chunk (const juce::String& xmlText, std::optional<juce::int32> declaredLength = {})
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        // This is the magic number of an accepted chunk: chunks built here are restored
        // successfully in the repair tests, so only the other parts of a chunk decide whether it
        // is refused.
        out.writeInt (0x21324356);
        const auto utf8 = xmlText.toUTF8();
        // The length is counted in UTF-8 bytes, not characters, so any non-ASCII text is measured
        // the same way the reader will see it.
        const auto length = (juce::int32) std::strlen (utf8);
        out.writeInt (declaredLength.value_or (length));
        out.write (utf8, (size_t) length);
        // The trailing zero is not included in the length; a saved chunk is therefore always 9
        // bytes longer than its declared text.
        out.writeByte (0);
        return block;
    }

    // Each test gets its own scoped test folders holding the factory presets, plus a fresh
    // MIDI-effect processor.
    class HostState  : public ::testing::Test
    {
    protected:
        // The presets are copied before the processor is built, so the preset folder is already
        // filled when it exists. A fresh save then names "Init" as its preset, as the first test
        // checks.
        void SetUp() override
        {
            // Factory presets as installed, with "Init" among them.
            juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (folders.factory);
            processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect);
        }

        // Returns the bytes a host would store for this processor at this moment.
        juce::MemoryBlock save (Zelvanto3AudioProcessor& p)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            return block;
        }

        // This member is declared before the processor, so the processor is destroyed first and
        // never outlives the folders it reads from.
        ScopedTestFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
    };
}

// Checks the byte layout of a save: the magic at bytes 0 to 3, a little-endian length at bytes 4
// to 7, the text, and a final zero. A 100-byte text therefore gives a 109-byte block.
TEST_F (HostState, ChunkHasTheMagicTheLengthOneLineOfXmlAndAZero)
{
    const auto block = save (*processor);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // The block must be larger than 9 bytes so that at least one text byte exists and the reads at
    // offset 4 and at the last byte stay inside it.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "VC2!");
    // The length field equals the size minus the 9 bytes taken by the magic, the length field and
    // the zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    // The text starts after the 8-byte header and excludes the final zero.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<PluginTree "));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_FALSE (text.contains ("<?xml"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("preset.name"), "Init");
    EXPECT_EQ (xml->getStringAttribute ("version"), "3.0.5");
    EXPECT_EQ (xml->getStringAttribute ("ppq"), "960.0");
    // In the MIDI-effect flavour, a save never carries a hosted instrument's state.
    EXPECT_FALSE (xml->hasAttribute ("pluginblob"));
    EXPECT_EQ (xml->getNumChildElements(), 116);
}

// Round trip: parameters, tree properties and the loop must all come back from the chunk into a
// separate instance, and saving that instance must reproduce the same bytes.
TEST_F (HostState, RestoreGivesBackEveryParameterPropertyAndTheLoop)
{
    set (*processor, "l.c", 77.0f);
    set (*processor, "cc.3.c", 12.0f);
    set (*processor, "key", 5.0f);
    set (*processor, "looplength", 8.0f);
    // Tree properties that are not parameters are set directly, so the round trip covers them as
    // well as the parameters.
    processor->getValueTreeState().state.setProperty ("cc.1.w", "[1,2,3]", nullptr);
    processor->getValueTreeState().state.setProperty ("clip.3", "NOn:60:100:0|NOff:60:10", nullptr);
    const auto loop = sequenceFromString ("NOn:62:90:0|NOff:62:479|CC:16:5:240");
    // The three installs leave the source with a loop history whose current loop equals the first.
    // The restore is expected to keep only the current loop, as a one-entry history.
    processor->setMidiClip (loop, true);
    processor->setMidiClip (sequenceFromString ("NOn:64:90:0|NOff:64:10"), true);
    processor->setMidiClip (loop, true);

    const auto saved = save (*processor);
    // A snapshot of the tree, compared property by property after the restore.
    const auto savedState = processor->getValueTreeState().copyState();
    std::map<juce::String, float> savedValues;
    // Assumes every parameter is a RangedAudioParameter, so that its id can key the map of
    // normalised values.
    for (auto* p : processor->getParameters())
        savedValues[dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID()] = p->getValue();
    // The source is destroyed before the restore, so every value compared below can only come from
    // the chunk.
    processor.reset();

    Zelvanto3AudioProcessor restored (Flavour::midiEffect);
    // The capture starts after construction, so only the restore's own log lines are looked at.
    LogCapture log;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    EXPECT_TRUE (log.lines.contains ("Host requested to restore the plugin state"));
    EXPECT_TRUE (log.lines.contains ("Plugin state restored"));

    // Only the properties of the saved tree are compared, as text; any extra properties in the
    // restored tree are not checked here.
    for (int i = 0; i < savedState.getNumProperties(); ++i)
    {
        const auto name = savedState.getPropertyName (i);
        EXPECT_EQ (restored.getValueTreeState().state[name].toString(), savedState[name].toString()) << name.toString();
    }
    // "preset.name" is in the chunk (the first test reads it) but is in neither tree: the loop
    // above would demand it otherwise. The current preset is instead found through the preset
    // manager, as checked below.
    EXPECT_FALSE (restored.getValueTreeState().state.hasProperty ("preset.name"));

    // Normalised values must match exactly for every parameter; the two raw reads after the loop
    // confirm that the plain values came through too.
    for (auto* p : restored.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID();
        EXPECT_FLOAT_EQ (p->getValue(), savedValues[id]) << id;
    }
    EXPECT_FLOAT_EQ (restored.getValueTreeState().getRawParameterValue ("l.c")->load(), 77.0f);
    EXPECT_FLOAT_EQ (restored.getValueTreeState().getRawParameterValue ("key")->load(), 5.0f);

    // The loop plays, and is the only entry of a fresh history.
    EXPECT_EQ (sequenceToString (restored.getLoopStore().getCurrent()->toSequence()), sequenceToString (loop));
    // Both the loop store and the playback must hold the restored loop; one of them alone is not
    // enough.
    EXPECT_EQ (loopToString (*restored.getLoopPlayback().getInstalledLoop()), sequenceToString (loop));
    // A restore starts a fresh history with the loop as its only entry, whatever history the
    // source had.
    EXPECT_EQ (restored.getLoopStore().getHistorySize(), 1);
    EXPECT_EQ (restored.getLoopStore().getHistoryIndex(), 0);
    EXPECT_EQ (restored.getPresetManager().getCurrentPreset().name, "Init");

    // Saving again gives the same bytes.
    EXPECT_EQ (save (restored), saved);
}

// Each damaged chunk must be refused as a whole. The log reports an error, "l.c" keeps 33, the
// next save equals the save taken before, and exactly one error notification reaches the user.
TEST_F (HostState, DamagedChunksAreRefusedAndChangeNothing)
{
    set (*processor, "l.c", 33.0f);
    const auto before = save (*processor);

    // The XML text of the good save, between the 8-byte header and the final zero; cases derived
    // from it differ from a valid chunk in one respect only.
    const auto good = juce::String::fromUTF8 (static_cast<const char*> (before.getData()) + 8, (int) before.getSize() - 9);

    struct Case { const char* what; juce::MemoryBlock data; };
    std::vector<Case> cases;
    // Covers no data at all, and then a header with no text after it.
    cases.push_back ({ "empty", juce::MemoryBlock() });
    cases.push_back ({ "eight bytes", juce::MemoryBlock (before.getData(), 8) });
    // The lambda edits a copy, so `before` stays intact for the comparison after each restore.
    cases.push_back ({ "wrong magic", [&] { auto b = before; static_cast<char*> (b.getData())[0] = 'X'; return b; }() });
    // Here the text is intact and only the declared length is zero or negative, so the length
    // field alone must cause the refusal.
    cases.push_back ({ "zero length", chunk (good, 0) });
    cases.push_back ({ "negative length", chunk (good, -5) });
    cases.push_back ({ "not xml", chunk ("this is no state at all") });
    cases.push_back ({ "wrong root", chunk ("<SomethingElse a=\"1\"/>") });
    // Half of the characters of a valid text, so the XML is left unclosed.
    cases.push_back ({ "cut short", chunk (good.substring (0, good.length() / 2)) });
    // A document type declaring an external entity; the whole chunk is expected to be refused.
    cases.push_back ({ "external entity", chunk ("<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><PluginTree a=\"&e;\"/>") });

    for (auto& c : cases)
    {
        // A new capture and a new message collector for each case, so that "exactly one message"
        // counts this case alone.
        LogCapture log;
        CapturedMessages shown (processor->getNotifications());
        processor->setStateInformation (c.data.getData(), (int) c.data.getSize());
        EXPECT_TRUE (log.lines.contains ("Error loading plugin state!")) << c.what;
        EXPECT_FLOAT_EQ (processor->getValueTreeState().getRawParameterValue ("l.c")->load(), 33.0f) << c.what;
        EXPECT_EQ (save (*processor), before) << c.what;

        // The user is told, not only the log.
        ASSERT_TRUE (dispatchUntil ([&] { return shown.messages.size() == 1; }, 10000)) << c.what;
        // The notification arrives by way of the message loop, which dispatchUntil runs up to the
        // given limit. Only the prefix is fixed; the reason in parentheses differs from case to
        // case.
        EXPECT_TRUE (shown.messages[0].startsWith ("ERROR: The saved state was not restored (")) << shown.messages[0];
        EXPECT_EQ (shown.kinds[0], (int) Notifications::error);
    }
}

TEST_F (HostState, ADamagedKeyCostsThatKeyAndTheWindowSaysWhatWasLeftOut)
{
    // A state whose loop length, key, controller lane and clip slot differ
    // from the defaults; each case damages one key of it.
    set (*processor, "looplength", 9.0f);
    // These values differ from the defaults, so a restore that fell back to defaults could not
    // pass the checks below.
    set (*processor, "key", 7.0f);
    set (*processor, "l.c", 33.0f);
    auto& tree = processor->getValueTreeState().state;
    tree.setProperty ("clip.3", "NOn:60:100:0|NOff:60:480", nullptr);
    tree.setProperty ("cc.1.cc", 20, nullptr);
    // The text of a chunk holding this state; each case edits it in one place.
    const auto good = chunkText (save (*processor));
    // The replacements below are plain text substitutions. Without this assertion, a change in
    // formatting would make them do nothing and let the cases pass untested.
    ASSERT_TRUE (good.contains ("cc.1.cc=\"20\"") && good.contains ("id=\"l.c\" value=\"33.0\""));

    // Inserts an attribute directly after the root's name, before every attribute the save already
    // has.
    const auto withRoot = [&good] (const juce::String& attribute)
    {
        return good.replaceFirstOccurrenceOf ("<PluginTree ", "<PluginTree " + attribute + " ");
    };

    // What is left of each damaged key, in the tree and in the parameters
    // ("l.c", a note length's weight, defaults to 0).
    struct Case { const char* what; juce::String text; const char* toldOf; std::function<void()> check; };
    // Each case restores into an instance of its own: these look at the one there is then.
    const auto has = [this] (const char* key) { return processor->getValueTreeState().state.hasProperty (key); };
    // Captures `this`, so each call reads the processor the pointer holds at that time, which is
    // the one made for the current case.
    const auto lc = [this] { return processor->getValueTreeState().getRawParameterValue ("l.c")->load(); };

    // Each case damages one key. toldOf is the fragment the user must be shown, and check confirms
    // that the damaged key was dropped or set back to its default. In the last case, the added
    // "base64:clip.3" competes with the "clip.3" the save already holds.
    const std::vector<Case> cases {
        { "an instrument state that is no block", withRoot ("pluginblob=\"AAAA.\""),
          "the instrument's own state (\"pluginblob\") is not a sane encoded block",
          [&] { EXPECT_FALSE (has ("pluginblob")); } },
        { "an instrument state declaring more than any text holds", withRoot ("pluginblob=\"2000000000.ABCD\""),
          "the instrument's own state (\"pluginblob\") is not a sane encoded block",
          [&] { EXPECT_FALSE (has ("pluginblob")); } },
        { "a parameter that is not a number at all", good.replace ("id=\"l.c\" value=\"33.0\"", "id=\"l.c\" value=\"nan\""),
          "the value of \"l.c\" is not a number",
          [&] { EXPECT_FLOAT_EQ (lc(), 0.0f); } },
        { "a parameter that is no number", good.replace ("id=\"l.c\" value=\"33.0\"", "id=\"l.c\" value=\"lots\""),
          "the value of \"l.c\" is not a number",
          [&] { EXPECT_FLOAT_EQ (lc(), 0.0f); } },
        { "a controller number out of range", good.replace ("cc.1.cc=\"20\"", "cc.1.cc=\"300\""),
          "\"cc.1.cc\" is not a whole number from 0 to 127",
          [&] { EXPECT_FALSE (has ("cc.1.cc")); } },
        { "a key given twice", withRoot ("base64:clip.3=\"1.AA\""),
          "\"clip.3\" is repeated",
          [&] { EXPECT_FALSE (has ("clip.3")); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh instance for each case, so a dropped key shows its default value and not a
        // leftover from the previous case.
        processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect);
        auto& parameters = processor->getValueTreeState();

        // A host's restore: the call runs on another thread, then the message loop runs until the
        // state is installed. The result is false when that does not happen in time.
        ASSERT_TRUE (restoreOnHostThread (*processor, chunk (c.text)));

        // The rest of the state is there.
        EXPECT_FLOAT_EQ (parameters.getRawParameterValue ("looplength")->load(), 9.0f);
        EXPECT_FLOAT_EQ (parameters.getRawParameterValue ("key")->load(), 7.0f);
        // The key a case damaged is recognised by its quoted name in toldOf; every other key must
        // keep its saved value.
        const juce::String toldOf (c.toldOf);
        if (! toldOf.contains ("\"l.c\""))
        {
            EXPECT_FLOAT_EQ (lc(), 33.0f);
        }
        if (! toldOf.contains ("\"clip.3\""))
        {
            EXPECT_EQ (parameters.state["clip.3"].toString(), "NOn:60:100:0|NOff:60:480");
        }
        if (! toldOf.contains ("\"cc.1.cc\""))
        {
            EXPECT_EQ ((int) parameters.state["cc.1.cc"], 20);
        }
        // The case's own check runs after the shared ones.
        c.check();

        // The window, opened afterwards, shows what was left out.
        NotificationToast window (processor->getNotifications());
        // The toast view is created only after the restore, so the notification has to reach a
        // view that attached later.
        ASSERT_TRUE (dispatchUntil ([&] { return window.toasts.size() == 1; }, 10000));
        // The exact text is the fixed prefix followed by the case's fragment. There is exactly one
        // toast because each case damages exactly one part.
        EXPECT_EQ (window.toasts[0]->message, "ERROR: The saved state was damaged; these parts were left out and the rest "
                                              "was restored: " + juce::String (c.toldOf));
        EXPECT_EQ (window.toasts[0]->type, (int) Toast::error);
    }
}

TEST_F (HostState, ChunksThatCanBeRepairedOrReadInPartAreAccepted)
{
    // 44 is saved, and "l.c" is set to 1 before each restore, so that reading 44 proves the
    // restore took place.
    set (*processor, "l.c", 44.0f);
    const auto saved = save (*processor);
    const auto good = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8, (int) saved.getSize() - 9);

    // A length field beyond the data: only what is there is read.
    {
        // The length field claims 1000 bytes more than the text holds; the chunk is still read,
        // using only the bytes that are there.
        auto block = chunk (good, (juce::int32) good.getNumBytesAsUTF8() + 1000);
        set (*processor, "l.c", 1.0f);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (processor->getValueTreeState().getRawParameterValue ("l.c")->load(), 44.0f);
    }

    // Other letter case of the root, and a time signature of 0/0.
    {
        // A lower-case root and a 0/0 time signature. The root comes back named "PluginTree", and
        // "nume" and "deno" come back as 4, the value the text held before this edit.
        auto text = good.replace ("<PluginTree ", "<plugintree ").replace ("</PluginTree>", "</plugintree>")
                        .replace ("nume=\"4\"", "nume=\"0\"").replace ("deno=\"4\"", "deno=\"0\"");
        auto block = chunk (text);
        set (*processor, "l.c", 1.0f);
        processor->setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (processor->getValueTreeState().getRawParameterValue ("l.c")->load(), 44.0f);
        EXPECT_EQ (processor->getValueTreeState().state.getType().toString(), "PluginTree");
        EXPECT_EQ ((int) processor->getValueTreeState().state["nume"], 4);
        EXPECT_EQ ((int) processor->getValueTreeState().state["deno"], 4);
    }

    // An element of another name that carries a parameter's id does not stand
    // for the parameter: the parameter gets its default, and the next save holds
    // it at once (a second save then gives the first one back).
    {
        // Here "l.c" was 1 before the restore, so reading the default shows that the renamed
        // element was not taken as the parameter.
        auto block = chunk (good.replace ("<PARAM id=\"l.c\"", "<PAARAM id=\"l.c\""));
        processor->setStateInformation (block.getData(), (int) block.getSize());
        const auto* parameter = processor->getValueTreeState().getParameter ("l.c");
        EXPECT_FLOAT_EQ (processor->getValueTreeState().getRawParameterValue ("l.c")->load(),
                         parameter->convertFrom0to1 (parameter->getDefaultValue()));

        // The first save after such a restore already holds a PARAM element for "l.c", and saving
        // a second time changes nothing.
        const auto first = save (*processor);
        EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (first.getData()) + 8, (int) first.getSize() - 9)
                         .contains ("<PARAM id=\"l.c\""));
        EXPECT_TRUE (first == save (*processor));
    }
}

TEST_F (HostState, AStateFromTheInstrumentFlavourLosesItsInstrumentInTheMidiEffect)
{
    // No length is passed, so fromUTF8 reads up to the chunk's trailing zero. The temporary block
    // returned by save lives until the end of this statement, so the pointer stays valid while it
    // is read.
    auto text = juce::String::fromUTF8 (static_cast<const char*> (save (*processor).getData()) + 8);
    // The attributes an instrument-flavour save would carry; the value of "pluginblob" is only
    // inserted, never read here.
    text = text.replaceFirstOccurrenceOf ("<PluginTree ", "<PluginTree plugin=\"Some Synth\" pluginblob=\"3.AHv.\" ");
    const auto block = chunk (text);
    processor->setStateInformation (block.getData(), (int) block.getSize());

    // The MIDI effect drops both keys and hosts no instrument.
    EXPECT_FALSE (processor->getValueTreeState().state.hasProperty ("plugin"));
    EXPECT_FALSE (processor->getValueTreeState().state.hasProperty ("pluginblob"));
    EXPECT_EQ (processor->getHostedInstrument().hostedPlugin, nullptr);
}

TEST_F (HostState, RestoreWithoutALoopKeepsTheLoopAndItsHistory)
{
    // Two loops give a history of two entries, with the second as current.
    processor->setMidiClip (sequenceFromString ("NOn:60:100:0|NOff:60:10"), true);
    processor->setMidiClip (sequenceFromString ("NOn:61:100:0|NOff:61:10"), true);

    auto text = juce::String::fromUTF8 (static_cast<const char*> (save (*processor).getData()) + 8);
    auto xml = juce::parseXML (text);
    // Without "midiClip", the restore has no loop to install.
    xml->removeAttribute ("midiClip");
    // Without "preset.name", no preset is current after the restore.
    xml->removeAttribute ("preset.name");
    const auto block = chunk (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    processor->setStateInformation (block.getData(), (int) block.getSize());
    // The history and the current loop are exactly as they were before the restore.
    EXPECT_EQ (processor->getLoopStore().getHistorySize(), 2);
    EXPECT_EQ (sequenceToString (processor->getLoopStore().getCurrent()->toSequence()), "NOn:61:100:0|NOff:61:10");

    // No "preset.name": no current preset, and the host reads program -1.
    EXPECT_EQ (processor->getCurrentProgram(), -1);
}

TEST_F (HostState, ASaveHoldsTheLoopThatPlays)
{
    // Reads "midiClip" from a fresh save. "(none)" and "(unreadable)" keep a missing attribute and
    // a parse failure apart in a failure message.
    const auto midiClipOf = [this]
    {
        const auto block = save (*processor);
        auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8));
        return xml != nullptr ? xml->getStringAttribute ("midiClip", "(none)") : juce::String ("(unreadable)");
    };

    // A loop finished on the generation thread: the tree's "midiClip" follows on
    // the message thread, which has not had its turn when the host saves.
    std::thread generation ([this] { processor->setMidiClip (sequenceFromString ("NOn:62:100:0|NOff:62:10"), true); });
    // After the join, no message has run, so the save below must take the loop from what plays and
    // not from the tree.
    generation.join();
    EXPECT_EQ (midiClipOf(), "NOn:62:100:0|NOff:62:10");

    // A state without a loop keeps the loop that plays, and so does the next save.
    auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (save (*processor).getData()) + 8));
    // Removing "midiClip" leaves a state without a loop.
    xml->removeAttribute ("midiClip");
    const auto block = chunk (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    processor->setStateInformation (block.getData(), (int) block.getSize());
    // Runs the messages queued so far, so anything the restore posted has happened before the
    // save.
    ASSERT_TRUE (runMessagesPostedSoFar());
    // The playing loop survives both the restore and the next save.
    EXPECT_EQ (midiClipOf(), "NOn:62:100:0|NOff:62:10");
}

TEST_F (HostState, ProgramChangesAreIgnoredRightAfterARestore)
{
    // At least two programs are needed so that program 1 differs from "Init".
    ASSERT_GT (processor->getNumPrograms(), 1);
    const auto saved = save (*processor);

    LogCapture log;
    // A successful restore followed at once by a program change.
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    processor->setCurrentProgram (1);
    EXPECT_TRUE (log.lines.contains ("Host requested we load preset number 1"));
    EXPECT_TRUE (log.lines.contains ("Ignoring host's request to load preset"));
    // The change was ignored, so the current program is still "Init".
    EXPECT_EQ (processor->getCurrentProgram(), processor->getPresetManager().getPresetByName ("Init").index);

    // Also after a failed restore: the time is taken first.
    processor->setStateInformation ("nonsense", 8);
    // A chunk that fails to restore still starts the window in which program changes are ignored.
    processor->setCurrentProgram (1);
    EXPECT_EQ (log.lines.joinIntoString ("\n").indexOf ("Ignoring host's request") >= 0, true);

    // Outside the window the program loads.
    ProcessorProbe::setLastRestoreTime (*processor, juce::Time::getMillisecondCounter() - 1500);
    // The last restore time is set 1500 ms in the past, so the window has passed and program 1
    // loads.
    processor->setCurrentProgram (1);
    EXPECT_EQ (processor->getCurrentProgram(), 1);
    EXPECT_EQ (processor->getProgramName (1), processor->getPresetManager().getPresetByIndex (1).name);
    // An index outside the preset list gets the name "Preset Error".
    EXPECT_EQ (processor->getProgramName (999), "Preset Error");
}

TEST_F (HostState, AHostsRestoreLeavesTheHostUnnudgedWhereAPresetLoadNudgesIt)
{
    // The state the host restores differs from the processor's in watched keys
    // (a clip slot and the loop); so does the Init preset, which lacks "clip.5".
    Zelvanto3AudioProcessor source (Flavour::midiEffect);
    // The clip slot and the loop make the restored state differ from the fresh processor in
    // watched keys.
    source.getValueTreeState().state.setProperty ("clip.3", "NOn:60:100:0", nullptr);
    source.setMidiClip (sequenceFromString ("NOn:62:100:0|NOff:62:10"), true);
    const auto restored = save (source);

    // The three ways a whole state gets installed. nudges records whether the host notifier's
    // timer should be running afterwards.
    enum class Way { restoreOnTheMessageThread, restoreOnAHostThread, presetLoad };
    struct Case { Way way; bool nudges; const char* what; };
    const Case cases[] = { { Way::restoreOnTheMessageThread, false, "restore on the message thread" },
                           { Way::restoreOnAHostThread, false, "restore on a host thread" },
                           { Way::presetLoad, true, "preset load" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh instance for each way; "clip.5" then differs from both the restored state and
        // "Init".
        processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect);
        processor->getValueTreeState().state.setProperty ("clip.5", "NOn:64:100:0", nullptr);
        auto& notifier = processor->getHostNotifier();
        notifier.stopTimer();   // the timer is looked at, never left to run

        // After the host thread finishes, a marker is posted and the loop runs until it executes;
        // messages run in posting order, so the restore's own message has run by then.
        if (c.way == Way::restoreOnAHostThread)
        {
            std::thread host ([&] { processor->setStateInformation (restored.getData(), (int) restored.getSize()); });
            host.join();

            // Posted after the restore's own message, so it runs after it.
            std::atomic<bool> finished { false };
            juce::MessageManager::callAsync ([&finished] { finished = true; });
            ASSERT_TRUE (dispatchUntil ([&finished] { return finished.load(); }));
        }
        else if (c.way == Way::restoreOnTheMessageThread)
        {
            processor->setStateInformation (restored.getData(), (int) restored.getSize());
        }
        else
        {
            auto& presets = processor->getPresetManager();
            presets.loadPreset (presets.getPresetByName ("Init").index);
        }

        // A running timer means a nudge to the host is pending. Only the preset load may leave
        // one.
        EXPECT_EQ (notifier.isTimerRunning(), c.nudges);
        // A preset load installs "Init" and not the restored chunk, so its save is not compared.
        if (c.way != Way::presetLoad)
        {
            // The restore replaced everything, including dropping "clip.5", so the save reproduces
            // the chunk byte for byte.
            EXPECT_EQ (save (*processor), restored);
        }
        // Stops any pending nudge before the instance is replaced.
        notifier.stopTimer();
    }
}

// A nudge started by an edit just before a host-thread restore must not reach the host, even when
// its callback fires before the message thread has handled the restore.
TEST_F (HostState, ANudgeWaitingFromBeforeAHostThreadsRestoreNeverReachesTheHost)
{
    Zelvanto3AudioProcessor source (Flavour::midiEffect);
    source.getValueTreeState().state.setProperty ("clip.3", "NOn:60:100:0", nullptr);
    const auto restored = save (source);

    // An edit a moment before the restore: its nudge waits on the timer.
    processor->getValueTreeState().state.setProperty ("clip.5", "NOn:64:100:0", nullptr);
    auto& notifier = processor->getHostNotifier();
    // The edit to a watched key has started the wait.
    ASSERT_TRUE (notifier.isTimerRunning());

    std::thread host ([&] { processor->setStateInformation (restored.getData(), (int) restored.getSize()); });
    host.join();

    // The second runs out before the message thread has followed the restore:
    // the framework may already have taken the callback off its queue.
    notifier.timerCallback();
    // Byte-equal saves show that the early callback changed nothing the chunk holds.
    EXPECT_EQ (save (*processor), restored);

    std::atomic<bool> finished { false };
    juce::MessageManager::callAsync ([&finished] { finished = true; });
    ASSERT_TRUE (dispatchUntil ([&finished] { return finished.load(); }));
    // Once the message thread has followed the restore, no wait is left pending.
    EXPECT_FALSE (notifier.isTimerRunning());
    EXPECT_EQ (save (*processor), restored);

    // The next edit nudges as before.
    const auto* updater = processor->getValueTreeState().getParameter ("internalupdater");
    const auto before = updater->getValue();
    processor->getValueTreeState().state.setProperty ("clip.6", "NOn:65:100:0", nullptr);
    // A new watched edit after the restore nudges as usual.
    notifier.timerCallback();
    EXPECT_NE (updater->getValue(), before);
}

// No presets are copied into the folders here, so the preset list is empty.
TEST (HostPrograms, AnEmptyPresetListStillOffersOneProgram)
{
    ScopedTestFolders folders;
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);
    // The host is still offered one program, named "Preset Error", and no program is current.
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Preset Error");
    EXPECT_EQ (processor.getCurrentProgram(), -1);
}

TEST (HostNotifierTest, WatchedKeysNudgeTheHostOnceAfterASecond)
{
    // Watched keys are matched exactly and case-sensitively: "presetName" is watched while
    // "presetname" is not.
    struct Case { const char* key; bool watched; };
    const Case cases[] = { { "clip.3", true }, { "v.w", true }, { "cc.4.cc", true }, { "midiClip", true },
                           { "presetName", true }, { "chord.2", true }, { "deno", true },
                           { "selC", false }, { "presetname", false }, { "plugin", false }, { "macroID3", false },
                           { "value", false }, { "id", false } };
    for (auto& c : cases)
        EXPECT_EQ (HostNotifier::isWatched (c.key), c.watched) << c.key;

    ScopedTestFolders folders;
    Zelvanto3AudioProcessor processor (Flavour::midiEffect);
    auto* updater = processor.getValueTreeState().getParameter ("internalupdater");

    // Counts only notifications for parameter index 90 and keeps the last value it was told.
    struct Counter  : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            if (index == 90)
            {
                ++changes;
                told = value;
            }
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        int changes = 0;
        float told = -1.0f;
    } counter;

    // A new instance nudges nothing. The timer is driven by hand from here on
    // (nothing pumps the message loop), so no clock decides the outcome.
    EXPECT_FALSE (processor.getHostNotifier().isTimerRunning());
    // The listener is added only after construction, so construction adds nothing to the count.
    processor.addListener (&counter);
    const auto before = updater->getValue();

    // A burst of watched changes sets the one-second wait going and nudges nothing yet.
    processor.getValueTreeState().state.setProperty ("clip.3", "NOn:60:100:0", nullptr);
    // The first watched change starts a 1000 ms wait.
    EXPECT_TRUE (processor.getHostNotifier().isTimerRunning());
    EXPECT_EQ (processor.getHostNotifier().getTimerInterval(), 1000);
    processor.getValueTreeState().state.setProperty ("v.w", "[1]", nullptr);
    // A second change during the wait adds no nudge of its own.
    EXPECT_EQ (counter.changes, 0);

    // The second passes: one nudge, and the wait ends.
    processor.getHostNotifier().timerCallback();
    // The callback is called by hand; one nudge results, and the wait stops.
    EXPECT_EQ (counter.changes, 1);
    EXPECT_FALSE (processor.getHostNotifier().isTimerRunning());
    // One step of 1 to 100 up, and the host is told the value the parameter
    // holds: a value between two steps would come back from a saved project as
    // another one than the host recorded.
    EXPECT_FLOAT_EQ (updater->convertFrom0to1 (updater->getValue()), updater->convertFrom0to1 (before) + 1.0f);
    // The host is told the value the parameter holds after stepping.
    EXPECT_FLOAT_EQ (counter.told, updater->getValue());

    // An unwatched key starts no wait.
    processor.getValueTreeState().state.setProperty ("selC", 2, nullptr);
    // An unwatched key leaves the timer stopped.
    EXPECT_FALSE (processor.getHostNotifier().isTimerRunning());

    // Removed before the wrap check, so the counter is not told about that step.
    processor.removeListener (&counter);

    // At the top the value wraps to 0.
    updater->setValueNotifyingHost (0.995f);
    // The callback steps the value even without a running timer. Starting from 0.995, the step
    // goes past the top and wraps to 0.
    processor.getHostNotifier().timerCallback();
    EXPECT_FLOAT_EQ (updater->getValue(), 0.0f);
}

// The engine's chord list after a whole state is put in place: made from the
// installed state alone, whatever order its chord keys come in and whichever
// are missing, for a host's restore (on the message thread or a host's own)
// and a preset load alike.
namespace
{
    // A chord attribute as it is written into the state: its key and its text.
    struct ChordKey
    {
        const char* key;
        const char* text;
    };

    // The three facts compared for each chord in the engine's table.
    struct ExpectedChord
    {
        int id;
        int firstWeight;   // weight of C
        int startTick;
    };

    // One state variant, together with the chord list the engine must end up with, in table order.
    struct InstalledChordsCase
    {
        const char* what;
        const char* chordList;   // nullptr: no "crds"
        // Keys are set in this order, after "crds", so the order the chord attributes appear in
        // the state is the case's own.
        std::vector<ChordKey> keys;
        std::vector<ExpectedChord> chords;
    };

    // Reads the engine's chord table in its own order; vectors are compared element by element, so
    // order counts.
    std::vector<ExpectedChord> chordsOf (Zelvanto3AudioProcessor& p)
    {
        std::vector<ExpectedChord> chords;
        for (const auto& chord : p.getNoteCreator().getTables().chords)
            chords.push_back ({ chord.id, chord.weights[0], chord.startTick });
        return chords;
    }

    // Lets EXPECT_EQ compare vectors of expected chords.
    bool operator== (const ExpectedChord& a, const ExpectedChord& b)
    {
        return a.id == b.id && a.firstWeight == b.firstWeight && a.startTick == b.startTick;
    }

    // googletest finds this through argument-dependent lookup and uses it to print chords readably
    // when a comparison fails.
    void PrintTo (const ExpectedChord& c, std::ostream* os)
    {
        *os << "{ id " << c.id << ", C " << c.firstWeight << ", tick " << c.startTick << " }";
    }
}

// Each case runs in each of the three ways, on one processor. Four chords are loaded first so that
// any leftover shows, then a state built from "Init" with only the case's chord keys is installed.
TEST (InstalledChords, TheChordListIsTheInstalledStatesWhateverItsKeysOrder)
{
    // The factory presets are copied before the processor is built, because the test loads presets
    // by name.
    ScopedTestFolders folders;
    juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (folders.factory);

    // Chord texts: C weight first, start tick last. "Init" has only C at 127.
    const InstalledChordsCase cases[] = {
        { "listed, keys out of order", "0,1,2",
          { { "chord.2", "2|0|0|0|0|0|0|0|0|0|0|0|2|7680" }, { "chord.0", "9|0|0|0|0|0|0|0|0|0|0|0|9|0" },
            { "chord.1", "1|0|0|0|0|0|0|0|0|0|0|0|1|3840" } },
          { { 0, 9, 0 }, { 1, 1, 3840 }, { 2, 2, 7680 } } },
        { "listed in another order than the ids", "2,0",
          { { "chord.0", "9|0|0|0|0|0|0|0|0|0|0|0|9|0" }, { "chord.2", "2|0|0|0|0|0|0|0|0|0|0|0|2|7680" } },
          { { 2, 2, 7680 }, { 0, 9, 0 } } },
        { "a key the list does not name", "0,2",
          { { "chord.0", "9|0|0|0|0|0|0|0|0|0|0|0|9|0" }, { "chord.1", "1|0|0|0|0|0|0|0|0|0|0|0|1|3840" },
            { "chord.2", "2|0|0|0|0|0|0|0|0|0|0|0|2|7680" } },
          { { 0, 9, 0 }, { 2, 2, 7680 } } },
        { "the list before its keys", "0,3",
          { { "chord.3", "3|0|0|0|0|0|0|0|0|0|0|0|3|11520" }, { "chord.0", "9|0|0|0|0|0|0|0|0|0|0|0|9|0" } },
          { { 0, 9, 0 }, { 3, 3, 11520 } } },
        { "no list: every key, by id", nullptr,
          { { "chord.3", "3|0|0|0|0|0|0|0|0|0|0|0|3|11520" }, { "chord.0", "9|0|0|0|0|0|0|0|0|0|0|0|9|0" } },
          { { 0, 9, 0 }, { 3, 3, 11520 } } },
        { "no chords at all: chord 0 from the pitch classes", nullptr, {},
          { { 0, 127, 0 } } },
    };

    // The same three ways a whole state is installed as in the nudge test.
    enum class Way { restoreOnTheMessageThread, restoreOnAHostThread, presetLoad };
    const std::pair<Way, const char*> ways[] = { { Way::restoreOnTheMessageThread, "restore on the message thread" },
                                                 { Way::restoreOnAHostThread, "restore on a host thread" },
                                                 { Way::presetLoad, "preset load" } };

    // One instance is shared by every run, so each run begins by loading the four-chord preset.
    Zelvanto3AudioProcessor processor (Zelvanto3AudioProcessor::Flavour::midiEffect);
    auto& presets = processor.getPresetManager();

    // The fresh processor's save, which holds the "Init" state; it is copied for each run, so
    // edits never accumulate.
    const auto init = juce::parseXML (chunkText (savedChunk (processor)));
    ASSERT_NE (init, nullptr);

    for (const auto& c : cases)
    {
        for (const auto& [way, wayName] : ways)
        {
            SCOPED_TRACE (std::string (c.what) + ", " + wayName);

            // Four chords in place before, none of which the new state keeps.
            presets.loadPreset (presets.getPresetByName ("Four Chord Track").index);
            // The four chords must be in place first, so a state that kept any of them would fail.
            ASSERT_EQ (chordsOf (processor).size(), 4u);

            juce::XmlElement xml (*init);
            // Runs backwards so that removing an attribute does not shift the indices still to be
            // visited.
            for (int i = xml.getNumAttributes(); --i >= 0;)
                if (xml.getAttributeName (i).startsWith ("chord") || xml.getAttributeName (i) == "crds")
                    xml.removeAttribute (xml.getAttributeName (i));
            // A case with no list leaves "crds" out; the engine must then take every chord key,
            // ordered by id.
            if (c.chordList != nullptr)
                xml.setAttribute ("crds", c.chordList);
            for (const auto& k : c.keys)
                xml.setAttribute (k.key, k.text);

            if (way == Way::presetLoad)
            {
                // The preset-load way installs the tree directly through the probe, with no chunk.
                ProcessorProbe::installState (processor, juce::ValueTree::fromXml (xml));
            }
            else
            {
                const auto block = chunk (xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
                // The install count before the restore, so the wait below can tell when this
                // install has finished.
                const auto before = processor.getStateOwner().getNumInstalled();

                if (way == Way::restoreOnAHostThread)
                {
                    std::thread host ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
                    host.join();

                    // What the blocks and a generation draw from, at once.
                    EXPECT_EQ (chordsOf (processor), c.chords) << "before the message thread followed";
                    // Then the message thread follows, and the chord list must still be the same
                    // once the install has finished.
                    ASSERT_TRUE (dispatchUntil ([&] { return processor.getStateOwner().getNumInstalled() > before; }));
                }
                else
                {
                    // On the message thread, the restore completes within the call itself.
                    processor.setStateInformation (block.getData(), (int) block.getSize());
                }
            }

            // Every way ends with the same chord list, which is built from the installed state
            // alone.
            EXPECT_EQ (chordsOf (processor), c.chords);
        }
    }
}
