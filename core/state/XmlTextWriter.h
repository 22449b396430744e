#pragma once

#include <juce_core/juce_core.h>

/** Writes an element as the framework's XmlElement::writeTo does with a single
    line and no header, byte for byte, at the speed of copying the text.

    Why: the framework writes every character of every value through a virtual
    call of its stream. A state holding a long loop has an attribute of a few
    megabytes, and a save wrote it a character at a time; this writes each run
    of characters that needs no escaping in one piece.
*/
class XmlTextWriter
{
public:
    /** Appends `element`, its attributes and children to `out`. */
    static void writeSingleLine (const juce::XmlElement& element, juce::OutputStream& out);

    /** The length in bytes of what writeSingleLine writes when no character
        needs escaping; escaping only makes it longer. */
    static size_t getUnescapedSize (const juce::XmlElement& element);

private:
    /** `text` with the characters XML cannot hold as they stand written as
        references, as the framework escapes them; line breaks too when
        `escapeLineBreaks` (attribute values), not in text. */
    static void writeEscaped (const juce::String& text, bool escapeLineBreaks, juce::OutputStream& out);
};
