// The state's XML writer against the framework's own single-line writer, which
// it must match byte for byte.

#include <gtest/gtest.h>

#include "core/state/XmlTextWriter.h"

namespace
{
    // The reference text is the framework's own output on one line with no XML header, which the
    // writer must equal byte for byte.
    juce::String frameworkText (const juce::XmlElement& element)
    {
        return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    // Writes the same element through XmlTextWriter into memory and returns the bytes as UTF-8, so
    // they can be compared directly with the reference.
    juce::String writerText (const juce::XmlElement& element)
    {
        juce::MemoryOutputStream out;
        XmlTextWriter::writeSingleLine (element, out);
        return out.toUTF8();
    }
}

TEST (XmlTextWriter, WritesValuesAsTheFrameworkDoes)
{
    // Covers empty text, XML's special characters, whitespace escapes, multi-byte UTF-8, control
    // characters and text that already looks escaped.
    const juce::String values[] = {
        "",
        "NOn:60:100:0|NOff:60:479",
        "plain text, with (marks); [all] {kinds} of #@$%*~+=?!/\\'",
        "a & b < c > d \" e",
        "line\nbreak\rreturn\ttab",
        juce::String::fromUTF8 ("Pr\xc3\xa4set \xe2\x82\xac \xf0\x9f\x8e\xb9"),   // two, three and four bytes
        juce::String::charToString (1) + "control" + juce::String::charToString (0x1f) + juce::String::charToString (0x7f),
        "&amp; stays &amp;amp;",
    };

    for (const auto& value : values)
    {
        // Each value appears as a root attribute, a child's attribute and a text element, next to
        // an empty child, so every writing path sees it.
        juce::XmlElement element ("PluginTree");
        element.setAttribute ("value", value);
        element.setAttribute ("n.c", 127.0);

        auto* child = element.createNewChildElement ("PARAM");
        child->setAttribute ("id", "l.q");
        child->setAttribute ("value", value);

        element.createNewChildElement ("empty");
        element.addTextElement (value);

        EXPECT_EQ (writerText (element), frameworkText (element)) << value;
        // Escaping only lengthens text, so the unescaped size may fall below the framework's byte
        // count but never above it.
        EXPECT_LE (XmlTextWriter::getUnescapedSize (element), (size_t) frameworkText (element).getNumBytesAsUTF8()) << value;
    }
}

TEST (XmlTextWriter, TheUnescapedSizeIsExactWhenNothingNeedsEscaping)
{
    juce::XmlElement element ("PluginTree");
    element.setAttribute ("midiClip", "NOn:60:100:0|NOff:60:479");
    element.setAttribute ("ppq", "960.0");
    for (auto id : { "l.q", "n.c" })
        element.createNewChildElement ("PARAM")->setAttribute ("id", id);
    element.createNewChildElement ("Empty");

    // None of these names or values needs escaping, so the size must match exactly, and also for a
    // lone element with nothing inside.
    EXPECT_EQ (XmlTextWriter::getUnescapedSize (element), (size_t) frameworkText (element).getNumBytesAsUTF8());
    EXPECT_EQ (XmlTextWriter::getUnescapedSize (juce::XmlElement ("Alone")), (size_t) frameworkText (juce::XmlElement ("Alone")).getNumBytesAsUTF8());
}
