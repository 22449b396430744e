// The state reader: the tree it builds while the text is read is the one the
// framework builds from the element, and it finds the same problems either way.

#include <gtest/gtest.h>

#include "core/state/StateLoader.h"
#include "core/state/StateReader.h"
#include "core/state/UntrustedInput.h"
#include "EngineTestTree.h"
#include "LogCapture.h"

#include <string>
#include <vector>

namespace
{
    /** The same type, properties of the same names and types with the same
        values in the same order, and the same children in the same order. */
    bool sameValueTree (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        // Counts are checked first, so the index loops below never run past the shorter tree.
        if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
             || a.getNumChildren() != b.getNumChildren())
            return false;

        for (int i = 0; i < a.getNumProperties(); ++i)
        {
            const auto name = a.getPropertyName (i);
            // Names are compared by index, so the same properties in another order count as
            // different; equalsWithSameType also tells the string "3" from the number 3.
            if (name != b.getPropertyName (i) || ! a[name].equalsWithSameType (b[name]))
                return false;
        }

        // Recurses, so children must match in order at every depth.
        for (int i = 0; i < a.getNumChildren(); ++i)
            if (! sameValueTree (a.getChild (i), b.getChild (i)))
                return false;

        return true;
    }

    // Strips text nodes at every depth, not just under the root.
    void removeTextElements (juce::XmlElement& element)
    {
        element.deleteAllTextElements();
        for (auto* child : element.getChildIterator())
            removeTextElements (*child);
    }

    /** What the framework makes of the element, typed "PluginTree" as a state
        always is (it has no place for text, which a usable state holds none of
        but white space). */
    juce::ValueTree frameworkTree (const juce::XmlElement& element)
    {
        // Works on a copy so the caller's element is left unchanged.
        juce::XmlElement withoutText (element);
        removeTextElements (withoutText);

        // fromXml takes its type from the tag. Copying into a tree typed PluginTree gives a root
        // spelled in another case, such as plugintree, the same type the reader's trees have.
        juce::ValueTree typed ("PluginTree");
        typed.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (withoutText), nullptr);
        return typed;
    }

    struct Input
    {
        juce::String what;
        std::string text;
    };

    // skip drops a leading header; a file no longer than skip yields an empty string instead of a
    // read out of range.
    std::string contentsOf (const juce::File& file, size_t skip = 0)
    {
        juce::MemoryBlock data;
        file.loadFileAsData (data);
        const auto* bytes = static_cast<const char*> (data.getData());
        return data.getSize() > skip ? std::string (bytes + skip, data.getSize() - skip) : std::string();
    }

    std::vector<Input> inputs()
    {
        const juce::File source (ZV3_TEST_SOURCE_DIR);
        std::vector<Input> all;

        const auto addFiles = [&] (const juce::File& folder, const juce::String& pattern, size_t skip)
        {
            // Searches the folder recursively and keeps every file matching the pattern.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, pattern))
                all.push_back ({ entry.getFile().getFileName(), contentsOf (entry.getFile(), skip) });
        };

        addFiles (source.getChildFile ("resources/factory"), "*.zv3pre", 0);
        addFiles (source.getChildFile ("tests/fuzz/corpus/PresetFile"), "*", 0);
        addFiles (source.getChildFile ("tests/fuzz/corpus/XmlText"), "*", 0);
        // The 8 bytes are the mark and declared length, each written as 4 bytes by the codec
        // tests' chunk helper. The trailing zero byte stays at the end of the text.
        addFiles (source.getChildFile ("tests/fuzz/corpus/StateChunk"), "*", 8);   // the text after the chunk's header

        // Any encoded block will do; the cases below only need a value that the base64 prefix
        // accepts.
        const auto block = juce::MemoryBlock ("\x01\x02\x03\xff", 4).toBase64Encoding();
        // In the last case but three, base64:a3 repeats the plain a3. Under the second test's
        // rules, both copies of a repeated name are left out, so this input is read only in part.
        const Input written[] = {
            { "a block under a prefix", "<PluginTree base64:chunk=\"" + block.toStdString() + "\" nume=\"3\"/>" },
            { "a prefix without a block", "<PluginTree base64:thing=\"no dot here\"/>" },
            { "elements that are not parameters", "<PluginTree a=\"1\"><EXTRA x=\"y\"><INNER z=\"w\"/></EXTRA>"
                                                  "<PARAM id=\"key\" value=\"3\"/></PluginTree>" },
            { "names in other cases", "<plugintree nume=\"3\"><param id=\"key\" value=\"3\"/></plugintree>" },
            { "white space as CDATA", "<PluginTree><![CDATA[ ]]><PARAM id=\"key\" value=\"1\"/>\n  </PluginTree>" },
            { "control references", "<PluginTree presetname=\"a&#1;b&#x1f;\"><PARAM id=\"k&#2;\" value=\"1\"/></PluginTree>" },
            { "many attributes and a prefix", "<PluginTree a0=\"\" a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\""
                                              " a9=\"\" a10=\"\" a11=\"\" a12=\"\" a13=\"\" a14=\"\" a15=\"\" a16=\"\""
                                              " base64:a17=\"" + block.toStdString() + "\"/>" },
            { "many attributes, one repeated by a prefix", "<PluginTree a0=\"\" a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\""
                                                           " a7=\"\" a8=\"\" a9=\"\" a10=\"\" a11=\"\" a12=\"\" a13=\"\" a14=\"\""
                                                           " a15=\"\" a16=\"\" base64:a3=\"" + block.toStdString() + "\"/>" },
            { "a parameter without a range here", "<PluginTree><PARAM id=\"unknown\" value=\"12345\"/></PluginTree>" },
            { "a value out of range", "<PluginTree><PARAM id=\"looplength\" value=\"1000\"/></PluginTree>" },
            { "an unusable time signature", "<PluginTree nume=\"0\" deno=\"lots\" ppq=\"-1\"/>" },
            { "text", "<PluginTree>words</PluginTree>" },
            { "another root", "<PresetTree/>" },
        };

        all.insert (all.end(), std::begin (written), std::end (written));
        return all;
    }
}

TEST (StateReader, BuildsWhileReadingTheTreeTheFrameworkBuildsFromTheElement)
{
    EngineTestProcessor processor;
    const ParameterLookup lookup (processor.valueTreeState);
    const LogCapture upgradeNotes;
    int accepted = 0, inPart = 0, refused = 0;

    // Files come first, then the written cases; SCOPED_TRACE names each one in a failure.
    for (const auto& input : inputs())
    {
        SCOPED_TRACE (input.what.toStdString());

        juce::String elementProblem, directProblem;
        const auto xml = UntrustedInput::parseXml (input.text.data(), input.text.size(), elementProblem);

        // What the reader refuses, it refuses the same with either handler.
        StateReader direct ({ &lookup });
        // The reader is driven while the text is parsed. Whether it succeeds must match whether
        // parseXml built an element, and both must report the same problem.
        const auto read = UntrustedInput::readXml (input.text.data(), input.text.size(), direct, directProblem);
        ASSERT_EQ (read, xml != nullptr);
        EXPECT_EQ (directProblem, elementProblem);

        // Text that doesn't parse has no element to compare against, so the rest is skipped.
        if (xml == nullptr)
            continue;

        // The same kind of reader fed the finished element, so the streaming and element paths can
        // be compared.
        StateReader fromElement ({ &lookup });
        fromElement.read (*xml);
        EXPECT_EQ (direct.getRootName(), xml->getTagName());
        EXPECT_EQ (direct.getProblem(), fromElement.getProblem());
        EXPECT_EQ (direct.getLeftOut(), fromElement.getLeftOut());
        EXPECT_EQ (direct.getHeldToRange(), fromElement.getHeldToRange());

        // Each input falls into one of three kinds. A problem refuses it with no tree. Nothing
        // left out and nothing held means it is accepted and its tree must equal the framework's.
        // Otherwise the two readers' trees must match each other.
        if (direct.getProblem().isNotEmpty())
        {
            ++refused;
            EXPECT_FALSE (direct.getTree().isValid());
        }
        else if (direct.getLeftOut().isEmpty() && direct.getHeldToRange().isEmpty())
        {
            ++accepted;
            // Only accepted inputs are compared to the framework tree; damaged parts would make
            // the framework keep what the reader drops.
            const auto expected = frameworkTree (*xml);
            EXPECT_TRUE (sameValueTree (direct.getTree(), expected)) << direct.getTree().toXmlString();
            EXPECT_TRUE (sameValueTree (fromElement.getTree(), expected));
        }
        else
        {
            // What was damaged is left out or held to its range, the same way
            // from either handler.
            ++inPart;
            // A partial read still yields a tree, so an invalid one stops the comparison.
            ASSERT_TRUE (direct.getTree().isValid());
            EXPECT_TRUE (sameValueTree (direct.getTree(), fromElement.getTree())) << direct.getTree().toXmlString();
        }

        // The loader's whole way (time signature mended, upgraded, completed) is
        // the same from the text as from the element.
        StateReader forLoader (StateLoader::readerOptions (lookup));
        // The result is not checked: this point is reached only when xml is non-null, and read was
        // asserted to equal that.
        UntrustedInput::readXml (input.text.data(), input.text.size(), forLoader, directProblem);
        const auto fromText = StateLoader::load (forLoader, lookup);
        // The element overload of load must give the same notes, flags and tree as loading from
        // the streaming reader.
        const auto fromXml = StateLoader::load (*xml, lookup);
        EXPECT_EQ (fromText.problem, fromXml.problem);
        EXPECT_EQ (fromText.leftOut, fromXml.leftOut);
        EXPECT_EQ (fromText.heldToRange, fromXml.heldToRange);
        EXPECT_EQ (fromText.timingRepaired, fromXml.timingRepaired);
        EXPECT_EQ (fromText.timingNote, fromXml.timingNote);
        EXPECT_EQ (fromText.upgradeNote, fromXml.upgradeNote);
        EXPECT_TRUE (sameValueTree (fromText.tree, fromXml.tree));
    }

    // The table holds all three kinds, and more than a handful of most.
    EXPECT_GE (accepted, 20);
    // Counts inputs with something left out or held to range.
    EXPECT_GE (inPart, 5);
    EXPECT_GE (refused, 1);
}

TEST (StateReader, OnlyAnotherRootRefusesTheStateAndWhatIsDamagedCostsItselfAlone)
{
    EngineTestProcessor processor;
    const ParameterLookup lookup (processor.valueTreeState);

    // "looplength" runs from 1 to 128. `kept` is the document the tree must
    // stand for: the input without what is damaged, a value outside its range
    // held to it.
    struct Case { const char* xml; const char* kept; juce::StringArray leftOut; juce::StringArray heldToRange = {}; };
    // Case 1 drops nume 0, the bad looplength and the text "words". Case 2 holds looplength 0 to
    // 1, written as 1.0, and drops both copies of a and its base64:a twin. Case 4 drops the PARAM
    // without an id along with its child but keeps the differently cased Param. Case 5's eight bad
    // values yield six named lines and "and 2 more".
    const std::vector<Case> cases {
        { "<PluginTree nume=\"0\" a=\"1\"><PARAM id=\"looplength\" value=\"x\"/>words<PARAM id=\"key\" value=\"3\"/></PluginTree>",
          "<PluginTree a=\"1\"><PARAM id=\"key\" value=\"3\"/></PluginTree>",
          { "\"nume\" is not a whole number from 1 to 1000", "the value of \"looplength\" is not a number",
            "it holds text where only elements belong" } },
        { "<pluginTREE b=\"2\"><PARAM id=\"looplength\" value=\"0\"/><EXTRA a=\"1\" base64:a=\"1.AA\" c=\"3\"/></pluginTREE>",
          "<PluginTree b=\"2\"><PARAM id=\"looplength\" value=\"1.0\"/><EXTRA c=\"3\"/></PluginTree>",
          { "\"a\" is repeated" }, { "\"looplength\" 0 became 1" } },
        { "<PluginTree><EXTRA base64:a=\"4000000000.AAAA\" b=\"1\"><INNER/></EXTRA></PluginTree>",
          "<PluginTree><EXTRA b=\"1\"><INNER/></EXTRA></PluginTree>",
          { "attribute \"base64:a\" declares an impossible size" } },
        { "<PluginTree cc.1.cc=\"300\" ppq=\"0\" deno=\"0\" pluginblob=\"AAAA.\" cc.2.cc=\"5\" midiClip=\"NOn:60:1:0\">"
            "<PARAM value=\"1\"><INNER/></PARAM><Param id=\"key\" value=\"2\"/></PluginTree>",
          "<PluginTree cc.2.cc=\"5\" midiClip=\"NOn:60:1:0\"><Param id=\"key\" value=\"2\"/></PluginTree>",
          { "the instrument's own state (\"pluginblob\") is not a sane encoded block",
            "\"deno\" is not a whole number from 1 to 1000", "\"ppq\" is not a plausible resolution",
            "\"cc.1.cc\" is not a whole number from 0 to 127", "a PARAM element lacks \"id\" or \"value\"" } },
        { "<PluginTree pluginblob=\"3.AHv.\"><PARAM id=\"a\" value=\"x\"/><PARAM id=\"b\" value=\"x\"/>"
            "<PARAM id=\"c\" value=\"x\"/><PARAM id=\"d\" value=\"x\"/><PARAM id=\"e\" value=\"x\"/>"
            "<PARAM id=\"f\" value=\"x\"/><PARAM id=\"g\" value=\"x\"/><PARAM id=\"h\" value=\"x\"/></PluginTree>",
          "<PluginTree pluginblob=\"3.AHv.\"/>",
          { "the value of \"a\" is not a number", "the value of \"b\" is not a number", "the value of \"c\" is not a number",
            "the value of \"d\" is not a number", "the value of \"e\" is not a number", "the value of \"f\" is not a number",
            "and 2 more" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        StateReader reader ({ &lookup });
        juce::String problem;
        // A true result only means the text parsed; problem would hold an XML error.
        ASSERT_TRUE (UntrustedInput::readXml (c.xml, std::strlen (c.xml), reader, problem)) << problem;
        // None of these cases refuses the state whole.
        EXPECT_EQ (reader.getProblem(), "");
        // The StringArrays are compared exactly, so the order of the notes matters too.
        EXPECT_EQ (reader.getLeftOut(), c.leftOut);
        EXPECT_EQ (reader.getHeldToRange(), c.heldToRange);

        // The expected tree is parsed by the framework and put through frameworkTree, so the
        // reader's tree is checked against the framework's build.
        const auto kept = juce::parseXML (c.kept);
        ASSERT_NE (kept, nullptr);
        EXPECT_TRUE (sameValueTree (reader.getTree(), frameworkTree (*kept))) << reader.getTree().toXmlString();
    }

    // Another root is the one thing that refuses a state whole.
    const char* other = "<Other nume=\"0\"><PARAM id=\"key\" value=\"3\"/>words</Other>";
    StateReader reader ({ &lookup });
    juce::String problem;
    ASSERT_TRUE (UntrustedInput::readXml (other, std::strlen (other), reader, problem)) << problem;
    // With another root, leftOut stays empty even though nume 0 and the text would otherwise be
    // listed; refusal replaces item-by-item notes.
    EXPECT_EQ (reader.getProblem(), "its root element is not PluginTree");
    EXPECT_FALSE (reader.getTree().isValid());
    EXPECT_TRUE (reader.getLeftOut().isEmpty());
}
