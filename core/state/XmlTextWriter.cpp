/*
 * Writes an XmlElement tree to a stream as a single line, copying each run of bytes that needs no
 * escaping in one write and replacing every other byte sequence with an entity or numeric
 * character reference. writeSingleLine walks the tree recursively: tag and attribute names go out
 * raw, while attribute values (line breaks escaped) and text elements (line breaks kept) pass
 * through writeEscaped. A table built at compile time decides which bytes pass unchanged.
 * getUnescapedSize adds up the same layout with no escapes, so it is a lower bound on what is
 * written.
 */
#include "XmlTextWriter.h"

#include <cstring>

namespace
{
    /** The characters the framework writes as they stand: letters, digits, the
        space and a few punctuation marks; everything else it escapes. */
    struct LegalCharacters
    {
        constexpr LegalCharacters()
        {
            for (int c = 'a'; c <= 'z'; ++c)  legal[c] = true;
            for (int c = 'A'; c <= 'Z'; ++c)  legal[c] = true;
            for (int c = '0'; c <= '9'; ++c)  legal[c] = true;

            // A range-for over a string literal also visits its terminating zero, which must not
            // be marked legal.
            for (auto c : " .,;:-()_+=?!$#@[]/|*%~{}'\\")
                if (c != 0)
                    legal[(unsigned char) c] = true;
        }

        // Indexed by unsigned byte value and zero-initialised. Every byte not set above stays
        // illegal, including each byte of a multi-byte UTF-8 character.
        bool legal[256] {};
    };

    constexpr LegalCharacters legalCharacters;

    /** The length of a string's text in bytes. The framework counts them one
        character at a time, a cost a long value should not pay twice. */
    size_t bytesOf (const juce::String& text)
    {
        return std::strlen (text.toRawUTF8());
    }

    void writeString (const juce::String& text, juce::OutputStream& out)
    {
        out.write (text.toRawUTF8(), bytesOf (text));
    }
}

void XmlTextWriter::writeEscaped (const juce::String& text, bool escapeLineBreaks, juce::OutputStream& out)
{
    const auto* const start = text.toRawUTF8();
    const auto* run = start;
    const auto* p = start;

    while (*p != 0)
    {
        if (legalCharacters.legal[(unsigned char) *p])
        {
            ++p;
            continue;
        }

        // Flushes the pending run before the current byte. The run is empty when two escaped
        // characters follow each other.
        out.write (run, (size_t) (p - run));

        switch (*p)
        {
            case '&':  out.write ("&amp;", 5); ++p; break;
            case '"':  out.write ("&quot;", 6); ++p; break;
            case '>':  out.write ("&gt;", 4); ++p; break;
            case '<':  out.write ("&lt;", 4); ++p; break;

            case '\n':
            case '\r':
                if (! escapeLineBreaks)
                {
                    out.writeByte (*p++);
                    break;
                }
                // In attribute values a line break becomes a numeric reference, so '\n' is written
                // as "&#10;".
                JUCE_FALLTHROUGH

            default:
            {
                // Any other character, one byte or several, as its number.
                juce::CharPointer_UTF8 character (p);
                // Decodes the whole multi-byte sequence, so "é" (two bytes) becomes "&#233;", and
                // p moves past all of its bytes rather than into the middle of the character.
                const auto codePoint = (int) character.getAndAdvance();
                p = character.getAddress();
                out << "&#" << codePoint << ';';
                break;
            }
        }

        run = p;
    }

    // The trailing run; text with nothing to escape goes out in this single write.
    out.write (run, (size_t) (p - run));
}

void XmlTextWriter::writeSingleLine (const juce::XmlElement& element, juce::OutputStream& out)
{
    if (element.isTextElement())
    {
        writeEscaped (element.getText(), false, out);
        return;
    }

    out.writeByte ('<');
    writeString (element.getTagName(), out);

    for (int i = 0; i < element.getNumAttributes(); ++i)
    {
        out.writeByte (' ');
        writeString (element.getAttributeName (i), out);
        out.write ("=\"", 2);
        writeEscaped (element.getAttributeValue (i), true, out);
        out.writeByte ('"');
    }

    // An element without children closes itself, as "<tag a="v"/>".
    if (element.getNumChildElements() == 0)
    {
        out.write ("/>", 2);
        return;
    }

    out.writeByte ('>');

    for (auto* child : element.getChildIterator())
        writeSingleLine (*child, out);

    out.write ("</", 2);
    writeString (element.getTagName(), out);
    out.writeByte ('>');
}

size_t XmlTextWriter::getUnescapedSize (const juce::XmlElement& element)
{
    if (element.isTextElement())
        return bytesOf (element.getText());

    const auto tag = bytesOf (element.getTagName());
    // Example: <a x="1"/> is 1 + 1 for "<a", then 4 + 1 + 1 for the attribute (space, '=', two
    // quotes, name, value), then 2 for "/>", which makes 10 bytes.
    auto size = 1 + tag;   // <tag

    for (int i = 0; i < element.getNumAttributes(); ++i)
        size += 4 + bytesOf (element.getAttributeName (i)) + bytesOf (element.getAttributeValue (i));   //  name="value"

    if (element.getNumChildElements() == 0)
        return size + 2;   // />

    // One byte for '>', then "</", the tag and '>' for the closing tag.
    size += 1 + 3 + tag;   // > and </tag>

    for (auto* child : element.getChildIterator())
        size += getUnescapedSize (*child);

    return size;
}
