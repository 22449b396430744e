// The reader of outside XML and JSON: hostile text refused with the reason the
// user is shown, the limits at their edges, and text our own writers produce
// read exactly as the framework's reader read it before.

#include <gtest/gtest.h>

#include "core/state/SettingsFile.h"
#include "core/state/StateReader.h"
#include "core/state/UntrustedInput.h"
#include "SameXmlTree.h"
#include "TestEnvironment.h"

#include <string>
#include <vector>

namespace
{
    // Concatenates times copies of text, so repeated ("<b/>", 3) is "<b/><b/><b/>".
    juce::String repeated (const juce::String& text, int times)
    {
        return juce::String::repeatedString (text, times);
    }

    // Builds one self-closing element with count empty attributes named n0, n1, and so on; count 2
    // gives <a n0="" n1=""/>. The names never repeat, so only the count limit can refuse it, not
    // the repeated-attribute check.
    juce::String withAttributes (int count)
    {
        juce::String text ("<a");
        for (int i = 0; i < count; ++i)
            text << " n" << i << "=\"\"";
        return text + "/>";
    }

    // Builds depth levels of nested elements, opened then closed; nested (2) is "<a><a></a></a>",
    // two levels deep.
    juce::String nested (int depth)
    {
        return repeated ("<a>", depth) + repeated ("</a>", depth);
    }

    // Collects every .zv3pre file under resources/factory in the test source folder, searching
    // subfolders too; the order of the returned files is whatever the directory iterator yields.
    juce::Array<juce::File> factoryPresets()
    {
        juce::Array<juce::File> files;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory"),
                                                               true, "*.zv3pre"))
            files.add (entry.getFile());
        return files;
    }
}

//==============================================================================
// Hostile and damaged XML: each refused, with the reason the user reads.
TEST (UntrustedInputXml, HostileTextIsRefusedWithItsReason)
{
    using U = UntrustedInput;
    // Three levels of entities, each holding ten references to the one below, so c would expand to
    // 1000 characters; the test expects refusal for the declarations themselves, not for the size
    // the expansion would reach.
    const std::string billionLaughs = "<!DOCTYPE t [<!ENTITY a \"aaaaaaaaaa\">"
                                       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]><PluginTree x=\"&c;\"/>";

    // 40 elements of 4000 children, or of 4000 attributes: each element within
    // its limit, the document over its own (131072).
    const auto manyElements = ("<r>" + repeated ("<a>" + repeated ("<b/>", 4000) + "</a>", 40) + "</r>").toStdString();
    // Attributes count toward the same document-wide limit as elements: 40 × 4000 is 160000
    // attributes, over 131072, and the expected reason is tooManyElementsProblem even though no
    // element holds too many.
    const auto manyAttributes = ("<r>" + repeated (withAttributes (4000), 40) + "</r>").toStdString();

    // Bytes, not framework strings: those would turn the stray bytes below into
    // characters.
    struct Case { const char* what; std::string text; juce::String problem; };
    // The cases are grouped by the reason expected. A lone UTF-8 lead byte at the very end reads
    // as cut short rather than as bad UTF-8. In "4097 with text between", 2049 elements and 2049
    // text runs make 4098 children, so runs of text count as children.
    const Case cases[] = {
        { "empty",                    "",                      U::emptyProblem },
        { "only white space",         "  \n\t ",               U::emptyProblem },
        { "not XML at all",           "not xml at all",        "it is not XML (syntax error)" },
        { "only a comment",           "<!-- nothing -->",      "it is not XML (no element found)" },
        { "junk after the element",   "<a/><b/>",              "it is not XML (junk after document element)" },
        { "undefined entity",         "<a x=\"&e;\"/>",        "it is not XML (undefined entity)" },
        { "zero as a reference",      "<a x=\"&#0;\"/>",       "it is not XML (reference to invalid character number)" },

        { "cut short in a tag",       "<PluginTree",                                   U::cutShortProblem },
        { "cut short in a value",     "<PluginTree a=\"1",                             U::cutShortProblem },
        { "cut short after a child",  "<PluginTree a=\"1\"><PARAM id=\"x\" value=\"1\"/>", U::cutShortProblem },
        { "cut short in a comment",   "<a><!-- no end",                                U::cutShortProblem },
        { "cut short in CDATA",       "<a><![CDATA[no end",                            U::cutShortProblem },
        { "cut short in a character", "<a x=\"\xc3",                                   U::cutShortProblem },

        { "billion laughs",           billionLaughs,                                   U::declarationProblem },
        { "document type alone",      "<!DOCTYPE a><a/>",                              U::declarationProblem },
        { "external entity",          "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/hostname\">]><a x=\"&e;\"/>", U::declarationProblem },
        { "external document type",   "<!DOCTYPE a SYSTEM \"http://localhost/a.dtd\"><a/>", U::declarationProblem },
        { "parameter entity",         "<!DOCTYPE a [<!ENTITY % p SYSTEM \"/etc/passwd\"> %p;]><a/>", U::declarationProblem },
        { "entity inside an element", "<PluginTree><!ENTITY e \"x\"></PluginTree>",    U::declarationProblem },
        { "document type after it",   "<a/><!DOCTYPE a>",                              U::declarationProblem },

        { "instruction in an element","<a><?go now?></a>",                             U::processingInstructionProblem },
        { "instruction after it",     "<a/><?go now?>",                                U::processingInstructionProblem },

        { "depth bomb",               repeated ("<a>", 100000).toStdString(),          U::nestingProblem },
        { "17 levels",                nested (17).toStdString(),                       U::nestingProblem },
        { "4097 attributes",          withAttributes (4097).toStdString(),             U::tooManyAttributesProblem },
        { "4097 children",            ("<a>" + repeated ("<b/>", 4097) + "</a>").toStdString(),  U::tooManyChildrenProblem },
        { "4097 with text between",   ("<a>" + repeated ("<b/>x", 2049) + "</a>").toStdString(), U::tooManyChildrenProblem },
        { "too many elements",        manyElements,                                    U::tooManyElementsProblem },
        { "too many attributes",      manyAttributes,                                  U::tooManyElementsProblem },

        { "repeated attribute",       "<PluginTree><PARAM id=\"key\" value=\"3\" id=\"looplength\"/></PluginTree>",
                                      "attribute \"id\" is repeated" },
        { "repeated, spaced",         "<a b='1'  c = '2' b = '3'/>",                   "attribute \"b\" is repeated" },

        { "Latin-1 byte",             "<a x=\"caf\xe9\"/>",                            "its text is not UTF-8" },
        { "Latin-1 declared",         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"caf\xe9\"/>", "its text is not UTF-8" },
        { "overlong encoding",        "<a x=\"\xc0\xaf\"/>",                           "its text is not UTF-8" },
        { "byte that is never UTF-8", "<a x=\"\xff\"/>",                               "its text is not UTF-8" },
    };

    // Each hostile text goes through both entry points, the one that builds a tree and the one
    // that feeds a StateReader, and both must give the same reason.
    for (const auto& c : cases)
    {
        juce::String problem;
        // The text is passed as a pointer and a byte count, so embedded bytes such as \xc3 or \xff
        // reach the reader unchanged.
        const auto xml = UntrustedInput::parseXml (c.text.data(), c.text.size(), problem);
        EXPECT_EQ (xml, nullptr) << c.what;
        EXPECT_EQ (problem, c.problem) << c.what;

        // The same when the state is built as the text is read.
        StateReader reader ({});
        EXPECT_FALSE (UntrustedInput::readXml (c.text.data(), c.text.size(), reader, problem)) << c.what;
        EXPECT_EQ (problem, c.problem) << c.what;
    }
}

// The text is one byte over maximumTextBytes, and the reason must be tooLargeProblem rather than a
// syntax error, so the size is checked before any parsing.
TEST (UntrustedInputXml, TextBeyondTheSizeLimitIsNotReadAtAll)
{
    // Every byte an element, were it read.
    std::string text ((size_t) UntrustedInput::maximumTextBytes + 1, '<');
    juce::String problem;
    EXPECT_EQ (UntrustedInput::parseXml (text.data(), text.size(), problem), nullptr);
    EXPECT_EQ (problem, UntrustedInput::tooLargeProblem);
}

TEST (UntrustedInputXml, EncodingsOtherThanUtf8AreRefused)
{
    // UTF-16 (with its byte order mark) has a zero byte in every ASCII character:
    // the text ends at the first one, as a framework string always did.
    const char utf16[] = "\xff\xfe<\0a\0/\0>\0";
    // Subtracting one drops the literal's own terminating zero. The text still ends at the zero
    // after "<", leaving only the byte order mark and "<", so the test checks only that some
    // reason is given.
    juce::String problem;
    EXPECT_EQ (UntrustedInput::parseXml (utf16, sizeof (utf16) - 1, problem), nullptr);
    EXPECT_FALSE (problem.isEmpty());

    // A UTF-8 byte order mark is fine, and a declared encoding does not change
    // how the bytes are read.
    for (const char* text : { "\xef\xbb\xbf<a x=\"caf\xc3\xa9\"/>",
                              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a x=\"caf\xc3\xa9\"/>",
                              "<?xml version=\"1.0\" encoding=\"EBCDIC\"?><a x=\"caf\xc3\xa9\"/>" })
    {
        // Each text holds "café" as UTF-8 bytes. The byte order mark is skipped, and the
        // ISO-8859-1 and EBCDIC declarations are ignored, so all three read the same value.
        const auto xml = UntrustedInput::parseXml (text, std::strlen (text), problem);
        ASSERT_NE (xml, nullptr) << text << " -> " << problem;
        EXPECT_EQ (xml->getStringAttribute ("x"), juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
    }
}

// Each limit at its edge is accepted: 16 levels, 4096 attributes and 4096 children, one fewer than
// the refused cases above. Instructions and comments before the root element are allowed, unlike
// an instruction inside it.
TEST (UntrustedInputXml, LimitsAreReachedNotExceeded)
{
    struct Case { const char* what; juce::String text; };
    const Case cases[] = {
        { "16 levels",        nested (16) },
        { "4096 attributes",  withAttributes (4096) },
        { "4096 children",    "<a>" + repeated ("<b/>", 4096) + "</a>" },
        { "instruction and comment before the element", "<?xml version=\"1.0\"?><?style x?><!-- c --><a/>" },
    };

    for (const auto& c : cases)
    {
        juce::String problem;
        // This overload takes a framework string rather than bytes, which is enough here because
        // every text is ASCII.
        EXPECT_NE (UntrustedInput::parseXml (c.text, problem), nullptr) << c.what << " -> " << problem;
        EXPECT_TRUE (problem.isEmpty()) << c.what;
    }
}

TEST (UntrustedInputXml, TheTextEndsAtItsFirstZeroByte)
{
    const char text[] = "<a x=\"1\"/>\0<<< anything";
    juce::String problem;
    // The byte count covers the text after the zero byte as well, and the parse still succeeds, so
    // "<<< anything" is never seen as junk after the element.
    const auto xml = UntrustedInput::parseXml (text, sizeof (text) - 1, problem);
    ASSERT_NE (xml, nullptr) << problem;
    EXPECT_EQ (xml->getStringAttribute ("x"), "1");
}

TEST (UntrustedInputXml, TextAndCdataBecomeTextElementsAsBefore)
{
    // A run of text with more than white space is one text element (a comment
    // inside it dropped); a CDATA section is one always; white space alone is none.
    juce::String problem;
    // Traced: "\n  " before <b/> is white space alone and dropped; "one &amp; <!-- c -->two"
    // becomes "\n  one & two", with the comment removed and the entity decoded; each CDATA section
    // stays a text element, even the empty one; the closing "\r\n" is dropped.
    const auto xml = UntrustedInput::parseXml ("<a>\n  <b/>\n  one &amp; <!-- c -->two<c/><![CDATA[ <x> ]]><![CDATA[]]>\r\n</a>", problem);
    ASSERT_NE (xml, nullptr) << problem;

    juce::StringArray children;
    for (auto* child : xml->getChildIterator())
        children.add (child->isTextElement() ? "text:" + child->getText() : "element:" + child->getTagName());

    EXPECT_EQ (children, juce::StringArray ({ "element:b", "text:\n  one & two", "element:c", "text: <x> ", "text:" }));
}

TEST (UntrustedInputXml, ControlCharactersTheFrameworkWritesReadBack)
{
    // XML has no way to write these, but the framework's writer writes them as
    // references, so a state holding one must still read.
    juce::String value;
    // Every code point from 1 to 127 goes in, including control characters XML cannot hold
    // directly, followed by characters of two, three and four UTF-8 bytes and the noncharacter
    // U+FDD0.
    for (juce::juce_wchar c = 1; c < 128; ++c)
        value << juce::String::charToString (c);
    value << juce::String (juce::CharPointer_UTF8 ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9 \xef\xb7\x90"));   // é € 🎹 U+FDD0

    juce::XmlElement element ("PluginTree");
    element.setAttribute ("presetname", value);
    element.createNewChildElement ("PARAM")->setAttribute ("id", "x\x01y");

    // The default format has a header and line breaks; the second has neither. Both must read back
    // to the same tree.
    for (auto format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        juce::String problem;
        const auto xml = UntrustedInput::parseXml (element.toString (format), problem);
        ASSERT_NE (xml, nullptr) << problem;
        EXPECT_TRUE (sameXmlTree (*xml, element));
    }

    juce::String problem;
    // &#x1f; and &#31; are the same character in hex and in decimal, and &#9; is a tab; contrast
    // "&#0;" above, which is refused.
    const auto hex = UntrustedInput::parseXml ("<a x=\"&#x1f;&#31;&#9;\"/>", problem);
    ASSERT_NE (hex, nullptr) << problem;
    EXPECT_EQ (hex->getStringAttribute ("x"), "\x1f\x1f\t");
}

//==============================================================================
// Good input: what our writers produce reads as the framework's reader read it.
TEST (UntrustedInputXml, FactoryPresetsReadAsTheFrameworkReadThem)
{
    const auto files = factoryPresets();
    // Requiring at least four presets makes an empty or moved folder fail rather than pass with
    // nothing compared.
    ASSERT_GE (files.size(), 4);

    for (const auto& file : files)
    {
        juce::String problem;
        // Our reader and the framework's parseXML read the same file, and sameXmlTree must find
        // the two trees equal.
        const auto ours = UntrustedInput::readXmlFile (file, problem);
        const auto framework = juce::parseXML (file);
        ASSERT_NE (ours, nullptr) << file.getFullPathName() << " -> " << problem;
        ASSERT_NE (framework, nullptr);
        EXPECT_TRUE (sameXmlTree (*ours, *framework)) << file.getFullPathName();
    }
}

// Each refusal overwrites problem with its own reason. The directory itself stands for something
// that exists but is not a regular file, and a real file written with replaceWithText is then read
// normally.
TEST (UntrustedInputXml, FilesThatAreNotRegularOrReadableAreRefused)
{
    ScopedTestFolders folders;
    juce::String problem;

    EXPECT_EQ (UntrustedInput::readXmlFile (folders.root.getChildFile ("absent.zv3pre"), problem), nullptr);
    EXPECT_EQ (problem, "the file does not exist");

    EXPECT_EQ (UntrustedInput::readXmlFile (folders.root, problem), nullptr);
    EXPECT_EQ (problem, "it is not a regular file");

    const auto file = folders.root.getChildFile ("state.zv3pre");
    ASSERT_TRUE (file.replaceWithText ("<PluginTree presetname=\"A\"/>"));
    const auto xml = UntrustedInput::readXmlFile (file, problem);
    ASSERT_NE (xml, nullptr) << problem;
    EXPECT_EQ (xml->getStringAttribute ("presetname"), "A");
}

//==============================================================================
// Settings values: the framework's writer parses each one with its own reader
// when it saves, so what that reader must not see is found first.
TEST (UntrustedInputXml, SettingsValuesTheFrameworkReaderMustNotSee)
{
    // readable says whether the framework's reader may safely be given the text; element says
    // whether that text parses to an element. "cut short" is readable and yields no element, so a
    // failed parse alone is not a reason to refuse.
    struct Case { const char* what; juce::String text; bool readable; bool element; };
    const Case cases[] = {
        { "plain text",            "42",                                  true,  false },
        { "text with a bracket",   "a < b",                               true,  false },
        { "an element",            "<LIST><ITEM a=\"1\"/></LIST>",        true,  true },
        { "cut short",             "<LIST><ITEM",                         true,  false },
        { "declarations",          "<!DOCTYPE a [<!ENTITY e \"x\">]><a/>", false, false },
        { "instruction inside",    "<a><?x?></a>",                        false, false },
        { "too deep",              nested (17),                           false, false },
    };

    for (const auto& c : cases)
    {
        std::unique_ptr<juce::XmlElement> element;
        // previewFrameworkXmlRead returns whether the value is safe for the framework's reader and
        // fills element when the value parses to an element.
        EXPECT_EQ (UntrustedInput::previewFrameworkXmlRead (c.text, element), c.readable) << c.what;
        EXPECT_EQ (element != nullptr, c.element) << c.what;
    }
}

// findFileProblem returns an empty reason for a good file. The val attribute is checked again
// after its escapes are decoded, so a value whose decoded text holds declarations is refused with
// the value's name.
TEST (UntrustedInputXml, SettingsFilesAreRefusedWithTheirReason)
{
    ScopedTestFolders folders;
    const auto file = folders.root.getChildFile ("test.settings");
    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

    struct Case { const char* what; juce::String text; juce::String problem; };
    const Case cases[] = {
        { "good",                 header + "<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>", {} },
        { "value held as element", header + "<PROPERTIES><VALUE name=\"l\"><LIST><I/></LIST></VALUE></PROPERTIES>", {} },
        { "other root",           header + "<SETTINGS/>",                                             "its root element is not PROPERTIES" },
        { "element after text",   header + "<PROPERTIES><VALUE name=\"l\"><LIST>x<I/></LIST></VALUE></PROPERTIES>",
                                  "it holds an element after text" },
        { "value with entities",  header + "<PROPERTIES><VALUE name=\"v\" val=\"&lt;!DOCTYPE a [&lt;!ENTITY e 'x'&gt;]&gt;&lt;a/&gt;\"/></PROPERTIES>",
                                  "the value of \"v\" holds declarations or deep nesting" },
        { "value: element after text", header + "<PROPERTIES><VALUE name=\"v\" val=\"&lt;a&gt;x&lt;b/&gt;&lt;/a&gt;\"/></PROPERTIES>",
                                  "the value of \"v\" holds an element after text" },
        { "binary layout",        "PROP\x01\x00\x00\x00",                                             "it is not XML (not well-formed (invalid token))" },
        { "entity expansion",     header + "<!DOCTYPE P [<!ENTITY e \"x\">]><PROPERTIES/>",          UntrustedInput::declarationProblem },
        { "cut short",            header + "<PROPERTIES><VALUE name=\"a\" val=\"1\"/>",               UntrustedInput::cutShortProblem },
    };

    for (const auto& c : cases)
    {
        // The same file is overwritten for each case, so no case depends on another; if the write
        // fails, the test stops rather than checking stale contents.
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (SettingsFile::findFileProblem (file), c.problem) << c.what;
    }
}

//==============================================================================
// JSON weight lists: the text form of the velocity curve and of the lane curves.
struct JsonCase
{
    // The label printed with each failure.
    const char* what;
    // The JSON text given to readWeightList.
    juce::String text;
    // The expected weights as ints. An empty list stands both for a list that is empty and for
    // text that is refused.
    std::vector<int> expected;
};

class JsonWeightTable  : public ::testing::TestWithParam<JsonCase> {};

TEST_P (JsonWeightTable, ReadsAsTheListOrAsAnEmptyTable)
{
    // readWeightList returns a byte array; copying it into ints lets it be compared directly with
    // the expected values.
    const auto& c = GetParam();
    const auto weights = UntrustedInput::readWeightList (c.text);
    std::vector<int> got (weights.begin(), weights.end());
    // Only the first 80 characters are printed, so a case such as the 100000-bracket depth bomb
    // stays readable.
    EXPECT_EQ (got, c.expected) << c.what << ": " << c.text.substring (0, 80);
}

// Any syntax error, depth over 16 or leading zero gives an empty table. In a well-formed list each
// element becomes a byte. For example, "[1e2, 2.5E1, -1.9, 0.5, 1e-3]" gives 100, 25, 255, 0, 0,
// and a nested list counts 0, so 16 levels give { 0 }.
INSTANTIATE_TEST_SUITE_P (UntrustedInput, JsonWeightTable, ::testing::Values (
    JsonCase { "a list",                 "[0, 5, 127]",                                { 0, 5, 127 } },
    JsonCase { "white space around",     " \n[ 1 ,\t2 ]\r\n ",                         { 1, 2 } },
    JsonCase { "empty list",             "[]",                                         {} },
    JsonCase { "empty text",             "",                                           {} },
    JsonCase { "a word",                 "abc",                                        {} },
    JsonCase { "an object",              "{\"a\": 1}",                                 {} },
    JsonCase { "a number",               "42",                                         {} },
    JsonCase { "cut short",              "[1, 2",                                      {} },
    // 300 & 255 = 44, -1 & 255 = 255, 7.9 truncates to 7.
    JsonCase { "every kind of element",  "[300, -1, 7.9, \"12\", true, [1], null]",    { 44, 255, 7, 12, 1, 0, 0 } },
    // +-1e30 are limited to +-9e18, a multiple of 256; 10^18 - 1 & 255 = 255.
    JsonCase { "huge numbers",           "[1e30, -1e30, 99999999999999999999]",        { 0, 0, 255 } },
    JsonCase { "huge number as text",    "[\"99999999999999999999\"]",                 { 255 } },
    // First 18 digits: 123456789012345678 & 255 = 78.
    JsonCase { "23 digits",              "[12345678901234567890123]",                  { 78 } },
    // -1.9 truncates to -1.
    JsonCase { "exponents and signs",    "[1e2, 2.5E1, -1.9, 0.5, 1e-3]",              { 100, 25, 255, 0, 0 } },
    JsonCase { "endless exponent",       "[1e999999999999, -1e-999999999999]",         { 0, 0 } },
    // "  -3x" reads as -3 (253); "\u0031\u0032" is "12"; a letter before the digit gives 0.
    JsonCase { "strings read like atoi", juce::String (juce::CharPointer_UTF8 ("[\"  -3x\", \"\\u0031\\u0032\", \"\xc3\xa9" "9\", \"\"]")),
                                                                                       { 253, 12, 0, 0 } },
    JsonCase { "nested values count 0",  "[{\"a\": [1, {\"b\": null}]}, 5, []]",       { 0, 5, 0 } },
    JsonCase { "16 levels",              juce::String::repeatedString ("[", 16) + juce::String::repeatedString ("]", 16), { 0 } },
    JsonCase { "17 levels",              juce::String::repeatedString ("[", 17) + juce::String::repeatedString ("]", 17), {} },
    JsonCase { "depth bomb",             juce::String::repeatedString ("[", 100000),   {} },
    JsonCase { "leading zero",           "[007]",                                      {} },
    JsonCase { "trailing comma",         "[1,]",                                       {} },
    JsonCase { "missing element",        "[1,,2]",                                     {} },
    JsonCase { "single quotes",          "['1']",                                      {} },
    JsonCase { "text after the list",    "[1] x",                                      {} },
    JsonCase { "minus before a letter",  "[-x]",                                       {} },
    JsonCase { "minus, space, digit",    "[- 5]",                                      {} },
    JsonCase { "point without digits",   "[1.]",                                       {} },
    JsonCase { "bare words",             "[NaN, Infinity]",                            {} },
    JsonCase { "zero in a string",       "[\"\\u0000\"]",                              {} },
    JsonCase { "control in a string",    "[\"a\nb\"]",                                 {} },
    JsonCase { "unknown escape",         "[\"\\q\"]",                                  {} },
    JsonCase { "object without value",   "[{\"a\"}]",                                  {} }
));

// The curve has 127 values (i * 37) % 128; for example, i = 4 gives 148 % 128 = 20. Each value
// must come back unchanged from both the one-line and the multi-line JSON form.
TEST (UntrustedInputJson, RoundTripAndLengthLimits)
{
    juce::Array<juce::var> curve;
    for (int i = 0; i < 127; ++i)
        curve.add ((i * 37) % 128);

    for (auto oneLine : { true, false })
    {
        const auto text = juce::JSON::toString (juce::var (curve), oneLine);
        const auto weights = UntrustedInput::readWeightList (text);
        ASSERT_EQ (weights.size(), 127);
        for (int i = 0; i < 127; ++i)
            EXPECT_EQ ((int) weights[i], (int) curve[i]);
    }

    // Longer lists are read to the end and cut to the longest table.
    const auto longText = "[1" + repeated (",1", 299) + "]";
    // 300 elements are read to the end and cut to 128, the longest table.
    EXPECT_EQ (UntrustedInput::readWeightList (longText).size(), 128);

    // Text beyond the length limit is not read at all.
    const auto padded = "[1" + repeated (" ", UntrustedInput::maximumJsonTextBytes - 3) + "]";
    // The padded text is 2 + (maximumJsonTextBytes - 3) + 1 bytes, exactly the limit, so it still
    // reads as one weight. One more space puts it over the limit, and the result is an empty
    // table.
    EXPECT_EQ (UntrustedInput::readWeightList (padded).size(), 1);
    EXPECT_TRUE (UntrustedInput::readWeightList (padded + " ").isEmpty());
}

// Only our own shipped files are given to the framework's JSON reader, where it serves as the
// reference for what each curve should read as.
TEST (UntrustedInputJson, FactoryCurvesReadAsTheFrameworkReadThem)
{
    // The curves of the shipped presets, read by the framework's JSON reader (on
    // our own files, as the oracle) and by ours.
    int curves = 0;

    for (const auto& file : factoryPresets())
    {
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);

        for (int i = 0; i < xml->getNumAttributes(); ++i)
        {
            // Only attributes whose names end in ".w" hold weight lists; every other attribute is
            // skipped.
            if (! xml->getAttributeName (i).endsWith (".w"))
                continue;

            const auto text = xml->getAttributeValue (i);
            const auto parsed = juce::JSON::parse (text);
            const auto* elements = parsed.getArray();
            ASSERT_NE (elements, nullptr) << text;

            juce::Array<juce::uint8> expected;
            // The expected table mirrors our reader's rules: at most 128 elements, each taken as
            // an int and masked to its low byte.
            for (int k = 0; k < juce::jmin (elements->size(), 128); ++k)
                expected.add ((juce::uint8) ((int) elements->getReference (k) & 0xff));

            EXPECT_EQ (UntrustedInput::readWeightList (text), expected) << file.getFileName() << " " << xml->getAttributeName (i);
            ++curves;
        }
    }

    // The shipped presets hold exactly six curves between them, so adding or removing a curve
    // means changing this count.
    EXPECT_EQ (curves, 6);
}
