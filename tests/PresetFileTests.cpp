// Parameter access in a state tree, version comparison, the key upgrade of older
// states, and the checks that keep damaged or hostile state text out.

#include <gtest/gtest.h>

#include "core/state/PresetState.h"
#include "core/state/StateReader.h"
#include "core/state/UntrustedInput.h"
#include "core/state/ZVPresetManager2.h"
#include "core/state/KeyList.h"
#include "LogCapture.h"

namespace
{
    // Builds a PARAM child carrying "id" and "value", the shape parameter children take in the
    // state tree.
    juce::ValueTree param (const juce::String& id, const juce::var& value)
    {
        juce::ValueTree p ("PARAM");
        p.setProperty ("id", id, nullptr);
        p.setProperty ("value", value, nullptr);
        return p;
    }

    /** A state as a preset file gives it: properties and values are text. */
    juce::ValueTree stateWithKey (const juce::String& version, const juce::String& key)
    {
        // The version property is left out entirely when empty, so the upgrade sees a state with
        // no version at all; the "n.c" child lets the tests confirm that other parameters are left
        // alone.
        juce::ValueTree state ("PluginTree");
        if (version.isNotEmpty())
            state.setProperty ("version", version, nullptr);
        state.appendChild (param ("n.c", "127"), nullptr);
        state.appendChild (param ("key", key), nullptr);
        state.appendChild (param ("looplength", "8"), nullptr);
        return state;
    }

    // Fills a block with a fixed byte pattern and encodes it with toBase64Encoding, whose text is
    // "<byte count>.<payload>", e.g. "300.<payload>" for 300 bytes.
    juce::String blobOf (size_t size)
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            block[i] = (char) (i * 37 + 11);
        return block.toBase64Encoding();
    }
}

TEST (PresetState, ParameterValuesAreFoundByIdInTheFirstMatchingChild)
{
    juce::ValueTree state ("PluginTree");
    state.appendChild (param ("a", 1.5), nullptr);
    state.appendChild (param ("key", "7"), nullptr);
    state.appendChild (param ("key", "9"), nullptr);
    juce::ValueTree other ("OTHER");
    other.setProperty ("id", "odd", nullptr);
    other.setProperty ("value", "x", nullptr);
    state.appendChild (other, nullptr);

    // Lookup scans the children in order and takes the first whose "id" matches exactly, whatever
    // the child's tag; an absent id, or one that differs only in case, gives "-1".
    EXPECT_EQ (PresetState::getStateParameterValue (state, "a"), "1.5");
    EXPECT_EQ (PresetState::getStateParameterValue (state, "key"), "7");
    EXPECT_EQ (PresetState::getStateParameterValue (state, "odd"), "x");   // any child type counts
    EXPECT_EQ (PresetState::getStateParameterValue (state, "missing"), "-1");
    EXPECT_EQ (PresetState::getStateParameterValue (state, "KEY"), "-1");

    // Only the first matching child is changed, and the same tree is returned; child 2 keeps "9".
    auto returned = PresetState::setStateParameterValue (state, "key", "3");
    EXPECT_EQ (returned, state);
    EXPECT_EQ (state.getChild (1)["value"].toString(), "3");
    EXPECT_EQ (state.getChild (2)["value"].toString(), "9");

    // Comparing the whole XML text shows that setting an absent id adds and changes nothing.
    const auto before = state.toXmlString();
    PresetState::setStateParameterValue (state, "missing", "3");
    EXPECT_EQ (state.toXmlString(), before);
}

TEST (PresetState, VersionComparison)
{
    struct Case { const char* version; const char* reference; bool older; };
    // The cases show that each dot-separated part is read like atoi (" 3.0.3" and "3.0.3beta" read
    // as 3,0,3; "x" and an empty part read as 0) and compared from the left, while a version or
    // reference with fewer than three parts ("3.0", "", "nover") is never reported older.
    const Case cases[] = {
        { "3.0.3", "3.0.4", true },   { "3.0.4", "3.0.4", false },  { "3.0.5", "3.0.4", false },
        { "2.9.9", "3.0.4", true },   { "3.1.0", "3.0.4", false },  { "4.0.0", "3.0.4", false },
        { "3.0", "3.0.4", false },    { "3.0.5.1", "3.0.4", false }, { "nover", "3.0.4", false },
        { "", "3.0.4", false },       { "3..4", "3.0.4", false },    { "3..3", "3.1.0", true },
        { " 3.0.3", "3.0.4", true },  { "3.0.3beta", "3.0.4", true }, { "x.0.3", "3.0.4", true },
        { "-1.0.0", "0.0.0", true },  { "3.0.4", "3.0", false },
        { "99999999999999.0.0", "3.0.4", false } };   // saturates instead of overflowing

    for (const auto& c : cases)
        EXPECT_EQ (PresetState::isOlderVersion (c.version, c.reference), c.older)
            << "\"" << c.version << "\" vs \"" << c.reference << "\"";
}

TEST (PresetState, AtoiReading)
{
    struct Case { const char* text; int value; };
    // Leading whitespace is skipped, one sign is taken, and digits are read up to the first
    // non-digit; no digits gives 0, and values beyond the int range are clamped to INT_MAX or
    // INT_MIN.
    const Case cases[] = { { "12", 12 }, { "  -7x", -7 }, { "+3", 3 }, { "", 0 }, { "abc", 0 }, { "\t\n42", 42 },
                           { "99999999999", 2147483647 }, { "-99999999999", -2147483648 } };

    for (const auto& c : cases)
        EXPECT_EQ (PresetState::readLikeAtoi (c.text), c.value) << "\"" << c.text << "\"";
}

TEST (PresetUpgrade, RemapsTheKeyOfStatesOlderThan304)
{
    struct Case { const char* version; const char* keyIn; const char* keyOut; bool logged; };
    // The remap runs only for versions older than 3.0.4, but the log line appears for every
    // version except 3.0.5, including newer ones such as 4.0.0. Trace: "2.4" rounds to 2, and
    // under 3.0.3 code 2 becomes "1"; "abc" reads as 0, which stays 0.
    const Case cases[] = {
        { "3.0.5", "2", "2", false },
        { "3.0.4", "2", "2", true },
        { "3.0.3", "2", "1", true },    // "C# Major"
        { "3.0.3", "1", "17", true },   // "C Minor"
        { "3.0.3", "24", "2", true },   // "Db Major"
        { "3.0.3", "0", "0", true },
        { "3.0.3", "40", "40", true },  // no such code
        { "3.0.3", "2.4", "1", true },  // nearest integer
        { "3.0.3", "abc", "0", true },  // no number counts as 0, which is code 0
        { "3.0.3", "1e300", "1e300", true },
        { "2.9.9", "2", "1", true },
        { "4.0.0", "2", "2", true },
        { "3.1.0", "2", "2", true },
        { "3.0", "2", "2", true },
        { "3.0.5.1", "2", "2", true },
        { "", "2", "2", true },         // no version: "nover"
    };

    for (const auto& c : cases)
    {
        // A capture per case, so lines logged for one case are not counted against the next.
        LogCapture capture;
        auto state = stateWithKey (c.version, c.keyIn);
        const auto result = ZVPresetManager2::upgradePresetState (state);

        // The upgrade works in place and returns the tree it was given.
        EXPECT_EQ (result, state);
        EXPECT_EQ (PresetState::getStateParameterValue (result, "key"), c.keyOut) << c.version << " key " << c.keyIn;
        EXPECT_EQ (PresetState::getStateParameterValue (result, "n.c"), "127");
        EXPECT_EQ (result["version"].toString(), juce::String (c.version));   // never rewritten here

        // A state with no version is logged under the name "nover".
        const juce::String expectedVersion = juce::String (c.version).isEmpty() ? "nover" : c.version;
        if (c.logged)
            EXPECT_EQ (capture.lines,
                       juce::StringArray ("Need to upgrade preset from " + expectedVersion + " to 3.0.5"));
        else
            EXPECT_TRUE (capture.lines.isEmpty());
    }
}

TEST (PresetUpgrade, EveryStoredCodeMapsToItsKeyIndexOnce)
{
    LogCapture capture;
    const auto keys = KeyList::createKeyList();
    // Asserting 34 fixes the loop range; 3.0.0 is older than 3.0.4, so each stored code goes
    // through the remap and must come out as its own list index.
    ASSERT_EQ (keys.size(), 34);

    for (int index = 0; index < keys.size(); ++index)
    {
        auto state = stateWithKey ("3.0.0", juce::String (keys[index].storedCode));
        ZVPresetManager2::upgradePresetState (state);
        EXPECT_EQ (PresetState::getStateParameterValue (state, "key"), juce::String (index)) << keys[index].name;
    }

    // A state without a "key" PARAM passes unchanged.
    juce::ValueTree bare ("PluginTree");
    bare.setProperty ("version", "1.0.0", nullptr);
    ZVPresetManager2::upgradePresetState (bare);
    // 1.0.0 is older than 3.0.4, so the remap path runs, yet no child is added.
    EXPECT_EQ (bare.getNumChildren(), 0);
}

TEST (PresetState, PluginBlobsMustDeclareTheSizeTheyCarry)
{
    // Sizes from 0 up, each produced by the real encoder, so header and payload always agree.
    for (size_t size : { (size_t) 0, (size_t) 1, (size_t) 5, (size_t) 300 })
        EXPECT_TRUE (PresetState::isPluginBlobSane (blobOf (size))) << size;

    const auto good = blobOf (300);
    // The payload of the 300-byte blob is reused under damaged headers, so each bad case differs
    // from a good blob only where it says.
    const auto payload = good.fromFirstOccurrenceOf (".", false, false);

    // The declared size must be plain decimal digits and equal the decoded byte count exactly (299
    // and 301 both fail), and the payload must use only the encoding's characters.
    const juce::String bad[] = {
        "99999999999." + payload,    // absurd size, more than the text holds
        "2000000000." + payload,
        "-5." + payload,              // the framework would read a negative size as huge
        "301." + payload,
        "299." + payload,
        "300",                        // no dot
        "." + payload,
        "300." + payload + "!",       // not in the encoding alphabet
        "3 00." + payload,
        "0x12C." + payload };

    for (const auto& text : bad)
        EXPECT_FALSE (PresetState::isPluginBlobSane (text)) << text.substring (0, 20);
}

TEST (PresetState, StateProblemsAreFoundBeforeTheTreeIsBuilt)
{
    // The graph serves only as the AudioProcessor that the parameter tree requires as its owner.
    // looplength spans 1..128 in steps of 1 and key spans 0..33; these ranges decide which values
    // below are held to range.
    juce::AudioProcessorGraph owner;   // any processor will do as the tree's owner
    juce::AudioProcessorValueTreeState parameters (owner, nullptr, "PluginTree",
        { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "looplength", 1 }, "Loop Length",
                                                       juce::NormalisableRange<float> (1.0f, 128.0f, 1.0f), 1.0f),
          std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "key", 1 }, "Key",
                                                       juce::NormalisableRange<float> (0.0f, 33.0f), 0.0f) });

    // The lookup gives the reader these two parameters and their ranges, against which the PARAM
    // values are checked.
    const ParameterLookup lookup (parameters);

    // An element with many attributes, one of them under a "base64:" prefix.
    // (Plain repeats are not XML; the reader refuses them, see UntrustedInputTests.)
    juce::String many ("<PluginTree");
    for (int i = 0; i < 40; ++i)
        many << " clip." << i << "=\"x\"";
    // "clip.40" is a new name, but "clip.3" repeats a plain attribute under the prefix, so only
    // the second string gets something left out.
    juce::String manyWithPrefixedRepeat = many + " base64:clip.3=\"1.AA\"/>";
    many << " base64:clip.40=\"1.AA\"/>";

    struct Case { juce::String xml; bool fine; };
    // A case is fine when nothing is left out and nothing is held to range: "1.28e2" is 128, the
    // top of looplength; "100000" and "-1" fall outside their ranges; an unknown id passes unless
    // its value is not finite ("1e400"); bad sizes are caught in "pluginblob" and in "base64:"
    // attributes, even on a child element.
    const Case cases[] = {
        { many, true },
        { manyWithPrefixedRepeat, false },
        { "<PluginTree chunk=\"x\" nume=\"4\" base64:chunk=\"1.AA\"/>", false },
        { "<PluginTree version=\"3.0.5\"><PARAM id=\"looplength\" value=\"16.0\"/><PARAM id=\"key\" value=\"3\"/></PluginTree>", true },
        { "<plugintree/>", true },
        { "<PluginTree nume=\"7\" deno=\"8\" ppq=\"960.0\" cc.3.cc=\"74\"/>", true },
        { "<PluginTree><PARAM id=\"unknown\" value=\"12345\"/><EXTRA anything=\"x\"/></PluginTree>", true },
        { "<PluginTree base64:thing=\"no dot here\"/>", true },
        { "<PluginTree><PARAM id=\"looplength\" value=\"1.28e2\"/></PluginTree>", true },
        { "<PresetTree/>", false },
        { "<PluginTree><PARAM id=\"looplength\"/></PluginTree>", false },
        { "<PluginTree><PARAM value=\"1\"/></PluginTree>", false },
        { "<PluginTree><PARAM id=\"key\" value=\"abc\"/></PluginTree>", false },
        { "<PluginTree><PARAM id=\"key\" value=\"nan\"/></PluginTree>", false },
        { "<PluginTree><PARAM id=\"key\" value=\"1e999\"/></PluginTree>", false },
        { "<PluginTree><PARAM id=\"key\" value=\"\"/></PluginTree>", false },
        { "<PluginTree><PARAM id=\"looplength\" value=\"100000\"/></PluginTree>", false },
        { "<PluginTree><PARAM id=\"key\" value=\"-1\"/></PluginTree>", false },
        { "<PluginTree><PARAM id=\"unknown\" value=\"1e400\"/></PluginTree>", false },
        { "<PluginTree deno=\"0\"/>", false },
        { "<PluginTree nume=\"1e9\"/>", false },
        { "<PluginTree ppq=\"-960\"/>", false },
        { "<PluginTree cc.1.cc=\"300\"/>", false },
        { "<PluginTree pluginblob=\"99999999999.abcd\"/>", false },
        { "<PluginTree base64:chunk=\"-1.AAAA\"/>", false },
        { "<PluginTree><EXTRA base64:chunk=\"4000000000.AAAA\"/></PluginTree>", false },
        { "<PluginTree>some text</PluginTree>", false },
    };

    for (const auto& c : cases)
    {
        juce::String parseProblem;
        const auto xml = UntrustedInput::parseXml (c.xml, parseProblem);
        // Every case must parse as XML, so each failure below comes from the reader and not from
        // the parser.
        ASSERT_NE (xml, nullptr) << c.xml << " " << parseProblem;

        // Only another root refuses a state; anything else that is damaged is
        // left out of it and said.
        StateReader reader ({ &lookup });
        reader.read (*xml);
        const auto problem = reader.getProblem();
        const auto isPluginTree = xml->getTagName().equalsIgnoreCase ("PluginTree");
        // A problem is reported exactly when the root is not PluginTree, compared without case, so
        // "<plugintree/>" is accepted and "<PresetTree/>" alone is refused.
        EXPECT_EQ (problem.isEmpty(), isPluginTree) << c.xml << " -> " << problem;
        EXPECT_EQ (isPluginTree && reader.getLeftOut().isEmpty() && reader.getHeldToRange().isEmpty(), c.fine)
            << c.xml << " -> " << reader.getLeftOut().joinIntoString ("; ") << reader.getHeldToRange().joinIntoString ("; ");
    }
}

TEST (PresetState, AFileReadAgainGivesWhatItHoldsNow)
{
    // Reads of an unchanged file are served from memory; any change to the
    // file, even one that keeps its size, is read afresh.
    const juce::TemporaryFile temporary (".zv3pre");
    const auto& file = temporary.getFile();
    juce::String problem;

    ASSERT_TRUE (file.replaceWithText ("<PluginTree presetname=\"One\"/>"));
    auto first = PresetState::readStateFile (file, problem);
    ASSERT_NE (first, nullptr) << problem;
    EXPECT_EQ (first->getStringAttribute ("presetname"), "One");

    // The change must not reach the cached text, so the next read still gives "One".
    first->setAttribute ("presetname", "Changed by the caller");   // a copy of its own
    EXPECT_EQ (PresetState::readStateFile (file, problem)->getStringAttribute ("presetname"), "One");

    // "Two" has the same length as "One", so this read shows that a change which keeps the file
    // size is still picked up.
    ASSERT_TRUE (file.replaceWithText ("<PluginTree presetname=\"Two\"/>"));
    EXPECT_EQ (PresetState::readStateFile (file, problem)->getStringAttribute ("presetname"), "Two");

    // An unclosed tag fails to parse: the read returns null and a problem is filled in.
    ASSERT_TRUE (file.replaceWithText ("<PluginTree presetname=\"Two\""));
    EXPECT_EQ (PresetState::readStateFile (file, problem), nullptr);
    EXPECT_FALSE (problem.isEmpty());

    ASSERT_TRUE (file.deleteFile());
    // The problem text is replaced on each failing read, so the earlier parse message gives way to
    // the missing-file one.
    EXPECT_EQ (PresetState::readStateFile (file, problem), nullptr);
    EXPECT_EQ (problem, "the file does not exist");
}
