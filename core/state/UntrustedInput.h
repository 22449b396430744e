#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <utility>
#include <sys/stat.h>

/** Every reading of XML and JSON that comes from outside the program, and the
    limits it is held to: preset files, host state chunks, the settings file and
    its values, and the weight lists kept as JSON text in the state.

    XML is read with expat, a parser written for hostile input, into the
    framework's XmlElement, or element by element into a handler that builds
    what it needs itself (see readXml). The reader refuses, with a reason meant for the
    user, what no file of ours holds and what could make reading costly: a
    document type (and with it every entity declaration, so nothing expands and
    nothing outside the text is ever opened), nesting, attributes, children or
    a document beyond the limits below, a processing instruction once the first
    element has begun, text that is not well-formed, cut short, or not UTF-8.

    JSON weight lists are read by a small strict reader of its own (see
    readWeightList): the framework's JSON reader recurses per level and does
    unchecked arithmetic on numbers, and a weight list needs none of its
    generality.
*/
class UntrustedInput
{
public:
    //==============================================================================
    /** Largest text that is read at all. Real presets are a few kilobytes; one
        carrying a hosted instrument's state may be a few megabytes. */
    static constexpr juce::int64 maximumTextBytes = 32 * 1024 * 1024;

    /** Deepest element nesting accepted (a state is two levels deep, the
        settings file three). */
    static constexpr int maximumNestingDepth = 16;

    /** Most attributes, and most child elements (text counts as a child), one
        element may have. A state has a few dozen properties and one child per
        parameter; the framework looks attributes and children up one by one, so
        each element costs the square of its count. */
    static constexpr int maximumAttributesPerElement = 4096;
    static constexpr int maximumChildrenPerElement = 4096;

    /** Most elements, and most attributes, in one document. A state has a few
        hundred of each; a settings file listing thousands of instruments a few
        tens of thousands. These keep a small file of empty elements from
        becoming a large tree, and bound the cost of the lookups above. */
    static constexpr int maximumElementsPerDocument = 1 << 17;
    static constexpr int maximumAttributesPerDocument = 1 << 17;

    /** Longest JSON text, and deepest nesting of arrays and objects in it, that
        is read as a weight list (one is a flat list of 128 small numbers). */
    static constexpr int maximumJsonTextBytes = 1024 * 1024;
    static constexpr int maximumJsonNesting = 16;

    //==============================================================================
    /** Reads XML text into a tree. Returns nullptr and sets `problem` to the
        reason when the text is refused; the text ends at its first zero byte,
        as a framework string would. */
    static std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, juce::String& problem);
    static std::unique_ptr<juce::XmlElement> parseXml (const char* utf8, size_t numBytes, juce::String& problem);

    /** An attribute as the reader hands it over: the name as written (UTF-8),
        the value with its references resolved. */
    struct XmlAttribute
    {
        const char* name;
        juce::String value;
    };

    /** What readXml hands over, in document order, of text it has held to the
        limits so far. Text elements are those the framework's reader makes: a
        run of text between two element boundaries when it holds more than white
        space (comments inside it dropped), and every CDATA section. */
    class XmlHandler
    {
    public:
        virtual ~XmlHandler() = default;
        virtual void startElement (const char* name, const XmlAttribute* attributes, int numAttributes) = 0;
        virtual void text (const juce::String& text) = 0;
        virtual void endElement() = 0;
    };

    /** Reads XML text as parseXml does, handing each element to `handler` as it
        is read instead of building a tree. Returns false and sets `problem` when
        the text is refused, which may be after part of it has been handed over:
        a handler keeps what it makes until this returns true. */
    static bool readXml (const char* utf8, size_t numBytes, XmlHandler& handler, juce::String& problem);

    /** Reads an XML file with parseXml. Refuses anything that is not a readable
        regular file of at most maximumTextBytes; a larger one is refused from
        its size, unread. */
    static std::unique_ptr<juce::XmlElement> readXmlFile (const juce::File& file, juce::String& problem);

    /** Reads an XML file as readXmlFile does, handing it to `handler` as readXml does. */
    static bool readXmlFile (const juce::File& file, XmlHandler& handler, juce::String& problem);

    /** Fills `info` for `file` when it is a regular file; otherwise false and
        why it cannot be read. A preset folder unpacked from an archive may hold a
        link to a device or a pipe, which would block a reader or never end. */
    static bool findRegularFile (const juce::File& file, struct stat& info, juce::String& problem);

    //==============================================================================
    /** The framework's settings file parses every value again with the
        framework's own, lenient XML reader when it saves, and writes a value it
        can read as XML as an element. This tells what that reader will make of
        `text`: false when it must not be given the text at all (a document type
        or entity declarations, a processing instruction after the first
        element, nesting deeper than maximumNestingDepth, on which it expands
        without bound, loops or recurses); otherwise true, with `element` set to
        its tree or nullptr. It is the one place the framework's reader is used
        on outside text, because the framework will use it there anyway. */
    static bool previewFrameworkXmlRead (const juce::String& text, std::unique_ptr<juce::XmlElement>& element);

    //==============================================================================
    /** Reads a JSON array (the text form of the velocity curve and the controller
        lanes' curves) as a weight list: each element as an integer kept in its
        low 8 bits, at most WeightTable::maxSize of them (the rest are read and
        dropped).

        Numbers are truncated toward zero and limited to +-9e18 (an integer of
        more than 18 digits reads as its first 18, a fraction and an exponent
        as their first 18 and 4 digits), strings are read like atoi, true is 1,
        false, null, arrays and objects are 0.

        Text that is not one JSON array with only white space after it (strict
        JSON: no single quotes, leading zeros, trailing commas or bare words),
        nests deeper than maximumJsonNesting or is longer than
        maximumJsonTextBytes gives an empty list. */
    static juce::Array<juce::uint8> readWeightList (const juce::String& jsonText);

    /** Most points a curve keeps; a curve editor makes one component per point,
        and one fits on every pixel of the widest editor with room to spare. */
    static constexpr int maximumCurvePoints = 1024;

    /** Reads a JSON array of points (the text form of a curve's nodes): each
        element that is an array whose first two elements are numbers gives the
        point (first, second), in order; other elements are passed over. Numbers
        are read as readWeightList reads them, as doubles, without a range.
        At most maximumCurvePoints are kept (the rest are read and dropped).
        Text that readWeightList would refuse gives an empty list. */
    static juce::Array<std::pair<double, double>> readPointList (const juce::String& jsonText);

    //==============================================================================
    /** The reasons given for refused XML that callers and tests name. */
    static const char* const tooLargeProblem;
    static const char* const emptyProblem;
    static const char* const cutShortProblem;
    static const char* const declarationProblem;
    static const char* const nestingProblem;
    static const char* const processingInstructionProblem;
    static const char* const tooManyAttributesProblem;
    static const char* const tooManyChildrenProblem;
    static const char* const tooManyElementsProblem;
};
