#include "UntrustedInput.h"
#include "engine/WeightedPick.h"

#include <atomic>
#include <cmath>
#include <random>
#include <cstring>
#include <expat.h>
#include <string>
#include <type_traits>
#include <vector>

const char* const UntrustedInput::tooLargeProblem = "it is too large";
const char* const UntrustedInput::emptyProblem = "it is empty";
const char* const UntrustedInput::cutShortProblem = "it is cut short";
const char* const UntrustedInput::declarationProblem = "it declares a document type or entities";
const char* const UntrustedInput::nestingProblem = "its elements are nested too deeply";
const char* const UntrustedInput::processingInstructionProblem = "it holds a processing instruction inside an element";
const char* const UntrustedInput::tooManyAttributesProblem = "an element has too many attributes";
const char* const UntrustedInput::tooManyChildrenProblem = "an element has too many child elements";
const char* const UntrustedInput::tooManyElementsProblem = "it holds too many elements or attributes";

namespace
{
    bool isSpace (char c)
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    bool holdsOnlySpace (const char* text, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            if (! isSpace (text[i]))
                return false;
        return true;
    }

    //==============================================================================
    // XML 1.0 cannot carry most control characters, not even as a reference, but
    // the framework's writer writes them as references ("&#1;") and its reader
    // takes them back: a name pasted with one in it ends up in a saved state like
    // that. So that such a state still reads, each of these references reaches
    // expat as the noncharacter U+FDD0 plus the control's number (noncharacters
    // are never exchanged as text), and the reader turns them back afterwards.
    constexpr juce::uint32 controlStandIn = 0xfdd0;

    bool isControlXmlForbids (juce::uint32 c)
    {
        return c >= 1 && c < 32 && c != '\t' && c != '\n' && c != '\r';
    }

    /** The control references of `text` replaced as above, in `out`; false when
        there are none (and `out` is left alone). */
    bool replaceControlReferences (const char* text, size_t size, std::string& out)
    {
        bool replaced = false;
        size_t copiedUpTo = 0;

        for (size_t i = 0; i + 3 < size; ++i)
        {
            // Only an "&" begins one: the text in between (a long loop's text is
            // megabytes of it) is passed over in bulk.
            const auto* ampersand = static_cast<const char*> (std::memchr (text + i, '&', size - 3 - i));
            if (ampersand == nullptr)
                break;

            i = (size_t) (ampersand - text);
            if (text[i + 1] != '#')
                continue;

            auto j = i + 2;
            const bool hex = text[j] == 'x';
            if (hex)
                ++j;

            juce::uint32 value = 0;
            size_t digits = 0;

            for (; j < size && digits < 8; ++j, ++digits)
            {
                const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[j])
                                       : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
                if (digit < 0)
                    break;

                value = value * (hex ? 16u : 10u) + (juce::uint32) digit;
            }

            if (digits == 0 || j >= size || text[j] != ';' || ! isControlXmlForbids (value))
                continue;

            if (! replaced)
            {
                out.clear();
                out.reserve (size);
                replaced = true;
            }

            out.append (text + copiedUpTo, i - copiedUpTo);
            const auto c = controlStandIn + value;
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
            copiedUpTo = j + 1;
            i = j;
        }

        if (replaced)
            out.append (text + copiedUpTo, size - copiedUpTo);

        return replaced;
    }

    /** Text expat handed over (UTF-8, not terminated), with the stand-ins turned
        back into the control characters they carry. */
    juce::String toText (const char* text, size_t size)
    {
        // U+FDD0 to U+FDEF are EF B7 90 to EF B7 AF.
        const auto isStandIn = [text, size] (size_t i)
        {
            return i + 2 < size && (unsigned char) text[i] == 0xef && (unsigned char) text[i + 1] == 0xb7
                && isControlXmlForbids ((juce::uint32) (unsigned char) text[i + 2] - 0x90u);
        };

        // Every stand-in begins with the byte 0xEF, which plain text never holds.
        size_t i = 0;
        for (;;)
        {
            const auto* lead = static_cast<const char*> (std::memchr (text + i, 0xef, size - i));
            i = lead == nullptr ? size : (size_t) (lead - text);

            if (i == size || isStandIn (i))
                break;
            ++i;
        }

        if (i == size)
            return juce::String::fromUTF8 (text, (int) size);

        std::string restored (text, i);

        while (i < size)
        {
            if (isStandIn (i))
            {
                restored += (char) ((unsigned char) text[i + 2] - 0x90u);
                i += 3;
            }
            else
            {
                restored += text[i++];
            }
        }

        return juce::String::fromUTF8 (restored.data(), (int) restored.size());
    }

    //==============================================================================
    /** Holds expat's call-backs to the limits and hands what passes to a handler. */
    class LimitedReader
    {
    public:
        LimitedReader (XML_Parser p, UntrustedInput::XmlHandler& h)  : parser (p), handler (h)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characterData);
            XML_SetCdataSectionHandler (parser, startCdata, endCdata);
            XML_SetProcessingInstructionHandler (parser, processingInstruction);

            // A document type is refused where it begins, before any of its
            // declarations is read: no entity is ever declared, expanded or fetched.
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);
            XML_SetEntityDeclHandler (parser, entityDeclaration);
            XML_SetExternalEntityRefHandler (parser, externalEntity);
            XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
        }

        juce::String problem;
        bool rootStarted = false, rootEnded = false;

    private:
        XML_Parser parser;
        UntrustedInput::XmlHandler& handler;
        std::vector<int> childrenOfOpen;   // the child nodes so far of each open element
        std::vector<UntrustedInput::XmlAttribute> attributeList;
        std::string text;
        int elements = 0, attributes = 0;

        static LimitedReader& of (void* userData)   { return *static_cast<LimitedReader*> (userData); }

        void refuse (const char* why)
        {
            if (problem.isEmpty())
                problem = why;

            XML_StopParser (parser, XML_FALSE);
        }

        // expat may still call back after a refusal; nothing is handed over then.
        bool refused() const   { return problem.isNotEmpty(); }

        bool countNode()
        {
            if (++elements > UntrustedInput::maximumElementsPerDocument)
            {
                refuse (UntrustedInput::tooManyElementsProblem);
                return false;
            }

            if (! childrenOfOpen.empty() && childrenOfOpen.back()++ >= UntrustedInput::maximumChildrenPerElement)
            {
                refuse (UntrustedInput::tooManyChildrenProblem);
                return false;
            }

            return true;
        }

        /** Text gathered since the last element boundary becomes a text element as
            the framework's reader makes one: a run only when it holds more than
            white space (comments inside it are dropped), a CDATA section always. */
        void flushText (bool always)
        {
            if (! childrenOfOpen.empty() && (always || ! holdsOnlySpace (text.data(), text.size())) && countNode())
                handler.text (toText (text.data(), text.size()));

            text.clear();
        }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** atts)
        {
            auto& b = of (userData);
            if (b.refused())
                return;

            b.flushText (false);

            if ((int) b.childrenOfOpen.size() >= UntrustedInput::maximumNestingDepth)
                return b.refuse (UntrustedInput::nestingProblem);

            int count = 0;
            while (atts[2 * count] != nullptr)
                ++count;

            if (count > UntrustedInput::maximumAttributesPerElement)
                return b.refuse (UntrustedInput::tooManyAttributesProblem);

            b.attributes += count;
            if (b.attributes > UntrustedInput::maximumAttributesPerDocument)
                return b.refuse (UntrustedInput::tooManyElementsProblem);

            if (! b.countNode())
                return;

            // expat has refused repeated names already.
            b.attributeList.clear();
            for (int a = 0; a < count; ++a)
                b.attributeList.push_back ({ atts[2 * a], toText (atts[2 * a + 1], std::strlen (atts[2 * a + 1])) });

            b.rootStarted = true;
            b.childrenOfOpen.push_back (0);
            b.handler.startElement (name, b.attributeList.data(), count);
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& b = of (userData);
            if (b.refused() || b.childrenOfOpen.empty())
                return;

            b.flushText (false);
            b.childrenOfOpen.pop_back();
            b.rootEnded = b.childrenOfOpen.empty();
            b.handler.endElement();
        }

        static void XMLCALL characterData (void* userData, const XML_Char* s, int length)
        {
            auto& b = of (userData);
            if (! b.refused())
                b.text.append (s, (size_t) length);
        }

        static void XMLCALL startCdata (void* userData)
        {
            auto& b = of (userData);
            if (! b.refused())
                b.flushText (false);
        }

        static void XMLCALL endCdata (void* userData)
        {
            auto& b = of (userData);
            if (! b.refused())
                b.flushText (true);
        }

        static void XMLCALL processingInstruction (void* userData, const XML_Char*, const XML_Char*)
        {
            // Before the first element only, where our writer puts none but the
            // declaration (which expat does not count as one). The framework's
            // reader, which still reads the settings file after this one, can loop
            // for ever on one further on.
            auto& b = of (userData);
            if (b.rootStarted)
                b.refuse (UntrustedInput::processingInstructionProblem);
        }

        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            of (userData).refuse (UntrustedInput::declarationProblem);
        }

        static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            of (userData).refuse (UntrustedInput::declarationProblem);
        }

        static int XMLCALL externalEntity (XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            return XML_STATUS_ERROR;
        }
    };

    /** Builds the framework's XmlElement tree from what the reader hands over. */
    class XmlElementBuilder  : public UntrustedInput::XmlHandler
    {
    public:
        std::unique_ptr<juce::XmlElement> root;

        void startElement (const char* name, const UntrustedInput::XmlAttribute* attributes, int numAttributes) override
        {
            OpenElement e;
            e.element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

            for (int a = 0; a < numAttributes; ++a)
                e.element->setAttribute (juce::Identifier (juce::String::fromUTF8 (attributes[a].name)), attributes[a].value);

            open.push_back (std::move (e));
        }

        void text (const juce::String& text) override
        {
            open.back().children.emplace_back (juce::XmlElement::createTextElement (text));
        }

        void endElement() override
        {
            auto finished = std::move (open.back());
            open.pop_back();

            // Prepended last to first: appending walks the whole list each time.
            for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
                finished.element->prependChildElement (child->release());

            if (open.empty())
                root = std::move (finished.element);
            else
                open.back().children.push_back (std::move (finished.element));
        }

    private:
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        std::vector<OpenElement> open;
    };

    /** Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF. */
    bool isUtf8 (const char* text, size_t size)
    {
        const auto* s = reinterpret_cast<const unsigned char*> (text);

        for (size_t i = 0; i < size;)
        {
            const auto lead = s[i];
            size_t length = 0;
            juce::uint32 c = 0, lowest = 0;

            if (lead < 0x80)        { ++i; continue; }
            else if (lead >= 0xc2 && lead <= 0xdf) { length = 2; c = lead & 0x1fu; lowest = 0x80; }
            else if (lead >= 0xe0 && lead <= 0xef) { length = 3; c = lead & 0x0fu; lowest = 0x800; }
            else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; c = lead & 0x07u; lowest = 0x10000; }
            else return false;

            if (i + length > size)
                return false;

            for (size_t k = 1; k < length; ++k)
            {
                if ((s[i + k] & 0xc0) != 0x80)
                    return false;

                c = (c << 6) | (s[i + k] & 0x3fu);
            }

            if (c < lowest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    /** Why expat refused the text, in the words used before it read our files. */
    juce::String describeError (XML_Parser parser, const char* text, size_t size, bool rootStarted)
    {
        const auto code = XML_GetErrorCode (parser);
        const auto at = (size_t) juce::jlimit ((XML_Index) 0, (XML_Index) size, XML_GetCurrentByteIndex (parser));

        const auto startsWith = [&] (size_t position, const char* prefix)
        {
            const auto length = std::strlen (prefix);
            return position + length <= size && std::memcmp (text + position, prefix, length) == 0;
        };

        // expat stops at a declaration's "<!" in some places, just after it in others.
        const auto isDeclarationAt = [&] (size_t position)
        {
            return startsWith (position, "<!") && ! startsWith (position, "<!--") && ! startsWith (position, "<![CDATA[");
        };

        if (code == XML_ERROR_DUPLICATE_ATTRIBUTE)
        {
            // expat stops at the repeated name.
            auto end = at;
            while (end < size && text[end] != '=' && text[end] != '/' && text[end] != '>' && ! isSpace (text[end]))
                ++end;

            return "attribute \"" + juce::String::fromUTF8 (text + at, (int) (end - at)) + "\" is repeated";
        }

        if (isDeclarationAt (at) || (at >= 2 && isDeclarationAt (at - 2)))
            return UntrustedInput::declarationProblem;

        if (code == XML_ERROR_UNCLOSED_TOKEN || code == XML_ERROR_PARTIAL_CHAR || code == XML_ERROR_UNCLOSED_CDATA_SECTION
             || (code == XML_ERROR_NO_ELEMENTS && rootStarted))
            return UntrustedInput::cutShortProblem;

        if (! isUtf8 (text, size))
            return "its text is not UTF-8";

        return juce::String ("it is not XML (") + XML_ErrorString (code) + ")";
    }

    //==============================================================================
    // The framework's own reader, as the settings file's writer uses it (see
    // previewFrameworkXmlRead).
    bool startsWithAt (const char* text, size_t length, size_t position, const char* prefix)
    {
        for (size_t k = 0; prefix[k] != 0; ++k)
            if (position + k >= length || text[position + k] != prefix[k])
                return false;
        return true;
    }

    size_t findFrom (const char* text, size_t length, size_t position, const char* needle)
    {
        for (auto i = position; i < length; ++i)
            if (startsWithAt (text, length, i, needle))
                return i;
        return length;
    }

    /** Walks the markup as that reader would, without building anything: true when
        it declares a document type or entities, nests deeper than the limit, or
        holds a processing instruction after the first element. */
    bool isHazardForFrameworkReader (const juce::String& text)
    {
        const auto* s = text.toRawUTF8();
        const auto n = text.getNumBytesAsUTF8();

        // Anywhere after the first element, the framework's reader may skip a
        // processing instruction, find text, step back before the instruction to
        // read the text and meet the instruction again, for ever; where that
        // happens depends on how it recovers from other errors, so no "<?" may
        // follow the first element at all (its writer escapes "<" in attributes
        // and text).
        {
            size_t start = 0;

            for (;;)
            {
                while (start < n && juce::CharacterFunctions::isWhitespace (s[start]))
                    ++start;

                if (startsWithAt (s, n, start, "<?"))
                    start = findFrom (s, n, start + 2, "?>") + 2;
                else if (startsWithAt (s, n, start, "<!--"))
                    start = findFrom (s, n, start + 4, "-->") + 3;
                else
                    break;
            }

            if (findFrom (s, n, start, "<?") < n)
                return true;
        }

        int depth = 0;
        size_t i = 0;

        while (i < n)
        {
            if (s[i] != '<')
            {
                ++i;
                continue;
            }

            if (startsWithAt (s, n, i, "<!--"))
            {
                i = findFrom (s, n, i + 4, "-->") + 3;
                continue;
            }

            if (startsWithAt (s, n, i, "<![CDATA["))
            {
                i = findFrom (s, n, i + 9, "]]>") + 3;
                continue;
            }

            if (startsWithAt (s, n, i, "<!"))
                return true;

            if (startsWithAt (s, n, i, "<?"))
            {
                i = findFrom (s, n, i + 2, "?>") + 2;
                continue;
            }

            const bool closing = i + 1 < n && s[i + 1] == '/';
            char quote = 0;
            auto j = i + 1;

            for (; j < n; ++j)
            {
                const auto c = s[j];

                if (quote != 0)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                {
                    quote = c;
                }
                else if (c == '>')
                {
                    break;
                }
            }

            // A tag cut short ends the text; the reader stops there.
            if (j >= n)
                return false;

            if (closing)
                --depth;
            else if (s[j - 1] != '/' && ++depth > UntrustedInput::maximumNestingDepth)
                return true;

            i = j + 1;
        }

        return false;
    }

    //==============================================================================
    /** Strict JSON, read for the integers of one array's elements. Recursion is
        bounded by maximumJsonNesting; nothing is built but the list. */
    class WeightListReader
    {
    public:
        WeightListReader (const char* text, size_t size)  : p (text), end (text + size) {}

        bool read (juce::Array<juce::uint8>& weights)
        {
            skipSpace();
            if (! take ('[') || ! readArrayRest (1, &weights))
                return false;

            skipSpace();
            return p == end;
        }

        /** A list of points: one array whose elements that are arrays starting
            with two numbers give a point each; other elements are read and
            passed over. At most UntrustedInput::maximumCurvePoints are kept. */
        bool readPoints (juce::Array<std::pair<double, double>>& points)
        {
            skipSpace();
            const bool read = take ('[') && readElementsRest ([this, &points]
            {
                juce::int64 ignored = 0;
                return take ('[') ? readPointRest (points) : readValue (1, ignored);
            });

            skipSpace();
            return read && p == end;
        }

    private:
        const char* p;
        const char* end;

        char peek() const   { return p < end ? *p : 0; }
        static bool isDigit (char c)   { return c >= '0' && c <= '9'; }

        bool take (char c)
        {
            if (p == end || *p != c)
                return false;

            ++p;
            return true;
        }

        bool takeWord (const char* word)
        {
            const auto length = std::strlen (word);
            if ((size_t) (end - p) < length || std::memcmp (p, word, length) != 0)
                return false;

            p += length;
            return true;
        }

        void skipSpace()
        {
            while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
                ++p;
        }

        /** Steps over a run of digits and marks it; false when there is none. */
        bool takeDigits (const char*& start, const char*& stop)
        {
            start = p;
            while (isDigit (peek()))
                ++p;

            stop = p;
            return stop != start;
        }

        /** The elements of an array whose "[" was read; the first
            WeightTable::maxSize are added to `weights` when it is given. */
        bool readArrayRest (int depth, juce::Array<juce::uint8>* weights)
        {
            skipSpace();
            if (take (']'))
                return true;

            for (;;)
            {
                juce::int64 value = 0;
                if (! readValue (depth, value))
                    return false;

                if (weights != nullptr && weights->size() < WeightTable::maxSize)
                    weights->add ((juce::uint8) (value & 0xff));

                skipSpace();
                if (! take (','))
                    return take (']');
            }
        }

        /** The elements of an array whose "[" was read, each read by `readElement`. */
        template <typename ReadElement>
        bool readElementsRest (ReadElement&& readElement)
        {
            skipSpace();
            if (take (']'))
                return true;

            for (;;)
            {
                skipSpace();
                if (! readElement())
                    return false;

                skipSpace();
                if (! take (','))
                    return take (']');
            }
        }

        /** An element of a point list whose "[" was read. */
        bool readPointRest (juce::Array<std::pair<double, double>>& points)
        {
            double coordinates[2] {};
            int numbers = 0, count = 0;

            const bool read = readElementsRest ([&]
            {
                juce::int64 ignored = 0;
                const bool isCoordinate = count < 2 && numbers == count && (peek() == '-' || isDigit (peek()));
                const bool ok = isCoordinate ? readNumber (ignored, &coordinates[count]) : readValue (2, ignored);
                numbers += isCoordinate ? 1 : 0;
                ++count;
                return ok;
            });

            if (read && numbers == 2 && points.size() < UntrustedInput::maximumCurvePoints)
                points.add (std::make_pair (coordinates[0], coordinates[1]));

            return read;
        }

        bool readObjectRest (int depth)
        {
            skipSpace();
            if (take ('}'))
                return true;

            for (;;)
            {
                skipSpace();
                if (! take ('"') || ! readStringRest (nullptr))
                    return false;

                skipSpace();
                juce::int64 ignored = 0;
                if (! take (':') || ! readValue (depth, ignored))
                    return false;

                skipSpace();
                if (! take (','))
                    return take ('}');
            }
        }

        /** Any value, and the integer it counts as in a weight list. */
        bool readValue (int depth, juce::int64& value)
        {
            skipSpace();
            value = 0;

            if (take ('['))
                return depth < UntrustedInput::maximumJsonNesting && readArrayRest (depth + 1, nullptr);

            if (take ('{'))
                return depth < UntrustedInput::maximumJsonNesting && readObjectRest (depth + 1);

            if (take ('"'))
            {
                std::string characters;
                if (! readStringRest (&characters))
                    return false;

                value = WeightTable::readInteger (juce::String (characters.c_str()));
                return true;
            }

            if (takeWord ("true"))
            {
                value = 1;
                return true;
            }

            if (takeWord ("false") || takeWord ("null"))
                return true;

            return readNumber (value);
        }

        /** A string whose opening quote was read. Only what atoi could read is
            kept in `characters`: ASCII as it is, anything else as "?". */
        bool readStringRest (std::string* characters)
        {
            const auto keep = [characters] (juce::uint32 c)
            {
                if (characters != nullptr)
                    *characters += c < 0x80 ? (char) c : '?';
            };

            while (p < end)
            {
                const auto c = (unsigned char) *p++;

                if (c == '"')
                    return true;

                if (c < 0x20)
                    return false;

                if (c != '\\')
                {
                    keep (c);
                    continue;
                }

                switch (p < end ? *p++ : 0)
                {
                    case '"':  keep ('"'); break;
                    case '\\': keep ('\\'); break;
                    case '/':  keep ('/'); break;
                    case 'b':  keep ('\b'); break;
                    case 'f':  keep ('\f'); break;
                    case 'n':  keep ('\n'); break;
                    case 'r':  keep ('\r'); break;
                    case 't':  keep ('\t'); break;

                    case 'u':
                    {
                        juce::uint32 unit = 0;

                        for (int k = 0; k < 4; ++k)
                        {
                            const auto digit = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) peek());
                            if (digit < 0)
                                return false;

                            unit = unit * 16 + (juce::uint32) digit;
                            ++p;
                        }

                        // A zero would end the text early; the reader used before
                        // refused it too.
                        if (unit == 0)
                            return false;

                        keep (unit);
                        break;
                    }

                    default:
                        return false;
                }
            }

            return false;
        }

        /** A JSON number as the weight reader always read it: an integer from its
            first 18 digits, anything with a fraction or an exponent as a double
            from at most 18 digits before and after the point and 4 of exponent,
            truncated toward zero within +-9e18. */
        bool readNumber (juce::int64& value, double* real = nullptr)
        {
            constexpr std::ptrdiff_t maxDigits = 18, maxExponentDigits = 4;

            const bool negative = take ('-');
            const char* integerStart = p;
            const char* integerEnd = nullptr;
            const char* fractionStart = nullptr;
            const char* fractionEnd = nullptr;
            const char* exponentStart = nullptr;
            const char* exponentEnd = nullptr;
            char exponentSign = 0;

            if (take ('0'))
                integerEnd = p;
            else if (! takeDigits (integerStart, integerEnd))
                return false;

            if (take ('.') && ! takeDigits (fractionStart, fractionEnd))
                return false;

            if (take ('e') || take ('E'))
            {
                if (peek() == '+' || peek() == '-')
                    exponentSign = *p++;

                if (! takeDigits (exponentStart, exponentEnd))
                    return false;
            }

            const auto limited = [] (const char* from, const char* to, std::ptrdiff_t most)
            {
                return std::string (from, (size_t) juce::jmin (to - from, most));
            };

            if (fractionStart == nullptr && exponentStart == nullptr)
            {
                juce::int64 magnitude = 0;
                for (auto digit : limited (integerStart, integerEnd, maxDigits))
                    magnitude = magnitude * 10 + (digit - '0');

                value = negative ? -magnitude : magnitude;
                if (real != nullptr)
                    *real = (double) value;
                return true;
            }

            auto number = limited (integerStart, integerEnd, maxDigits);

            if (fractionStart != nullptr)
                number += "." + limited (fractionStart, fractionEnd, maxDigits);

            if (exponentStart != nullptr)
            {
                number += 'e';
                if (exponentSign != 0)
                    number += exponentSign;
                number += limited (exponentStart, exponentEnd, maxExponentDigits);
            }

            auto asDouble = juce::String (number.c_str()).getDoubleValue();
            if (negative)
                asDouble = -asDouble;

            value = std::isnan (asDouble) ? 0 : (juce::int64) juce::jlimit (-9.0e18, 9.0e18, asDouble);
            if (real != nullptr)
                *real = std::isnan (asDouble) ? 0.0 : asDouble;
            return true;
        }
    };
}

namespace
{
    /** A new secret salt for the parser's hash tables. Left to itself expat asks
        the kernel for one with a system call per document, a noticeable part of
        restoring a small state; this takes one secret per process and derives
        each document's salt from it, so salts stay unpredictable from outside. */
    unsigned long nextHashSalt()
    {
        static const std::uint64_t secret = []
        {
            std::random_device device;
            return ((std::uint64_t) device() << 32) ^ (std::uint64_t) device();
        }();
        static std::atomic<std::uint64_t> counter { 0 };

        // splitmix64 of the secret stepped by the document count.
        auto z = secret + 0x9e3779b97f4a7c15ull * (counter.fetch_add (1, std::memory_order_relaxed) + 1);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return (unsigned long) (z == 0 ? 1 : z);
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> UntrustedInput::parseXml (const juce::String& text, juce::String& problem)
{
    return parseXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), problem);
}

std::unique_ptr<juce::XmlElement> UntrustedInput::parseXml (const char* utf8, size_t numBytes, juce::String& problem)
{
    XmlElementBuilder builder;
    return readXml (utf8, numBytes, builder, problem) ? std::move (builder.root) : nullptr;
}

bool UntrustedInput::readXml (const char* utf8, size_t numBytes, XmlHandler& handler, juce::String& problem)
{
    problem.clear();

    if (utf8 == nullptr)
        numBytes = 0;

    // The text ends at a zero byte, as the framework's strings always made it end.
    if (numBytes > 0)
        numBytes = strnlen (utf8, numBytes);

    if ((juce::int64) numBytes > maximumTextBytes)
    {
        problem = tooLargeProblem;
        return false;
    }

    if (holdsOnlySpace (utf8, numBytes))
    {
        problem = emptyProblem;
        return false;
    }

    std::string replaced;
    const auto* text = utf8;
    auto size = numBytes;

    if (replaceControlReferences (utf8, numBytes, replaced))
    {
        text = replaced.data();
        size = replaced.size();
    }

    // UTF-8 whatever the declaration says, as the framework's reader read it.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"),
                                                                                           &XML_ParserFree);
    if (parser == nullptr)
    {
        problem = "there is not enough memory to read it";
        return false;
    }

    XML_SetHashSalt (parser.get(), nextHashSalt());
    LimitedReader reader (parser.get(), handler);

    if (XML_Parse (parser.get(), text, (int) size, XML_TRUE) == XML_STATUS_OK && reader.rootEnded)
        return true;

    problem = reader.problem.isNotEmpty() ? reader.problem
                                          : describeError (parser.get(), text, size, reader.rootStarted);
    return false;
}

bool UntrustedInput::findRegularFile (const juce::File& file, struct stat& info, juce::String& problem)
{
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
    {
        problem = "the file does not exist";
        return false;
    }

    if (! S_ISREG (info.st_mode))
    {
        problem = "it is not a regular file";
        return false;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> UntrustedInput::readXmlFile (const juce::File& file, juce::String& problem)
{
    XmlElementBuilder builder;
    return readXmlFile (file, builder, problem) ? std::move (builder.root) : nullptr;
}

bool UntrustedInput::readXmlFile (const juce::File& file, XmlHandler& handler, juce::String& problem)
{
    struct stat info;
    if (! findRegularFile (file, info, problem))
        return false;

    // A file too large to read is judged from its size alone: a folder of
    // sparse gigabyte files would otherwise cost a read of the limit each.
    if ((juce::int64) info.st_size > maximumTextBytes)
    {
        problem = tooLargeProblem;
        return false;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
    {
        problem = "the file cannot be read";
        return false;
    }

    juce::MemoryBlock data;
    in.readIntoMemoryBlock (data, (ssize_t) maximumTextBytes + 1);

    if ((juce::int64) data.getSize() > maximumTextBytes)
    {
        problem = tooLargeProblem;
        return false;
    }

    return readXml (static_cast<const char*> (data.getData()), data.getSize(), handler, problem);
}

bool UntrustedInput::previewFrameworkXmlRead (const juce::String& text, std::unique_ptr<juce::XmlElement>& element)
{
    element.reset();

    if (! text.containsChar ('<'))
        return true;

    if (isHazardForFrameworkReader (text))
        return false;

    element = juce::parseXML (text);
    return true;
}

namespace
{
    /** One JSON list read within the size limit; an empty list when `read` refuses it. */
    template <typename Item, typename Read>
    juce::Array<Item> readJsonList (const juce::String& jsonText, Read&& read)
    {
        const auto size = jsonText.getNumBytesAsUTF8();
        juce::Array<Item> items;

        if (size <= (size_t) UntrustedInput::maximumJsonTextBytes)
        {
            WeightListReader reader (jsonText.toRawUTF8(), size);
            if (! read (reader, items))
                items.clear();
        }

        return items;
    }
}

juce::Array<juce::uint8> UntrustedInput::readWeightList (const juce::String& jsonText)
{
    return readJsonList<juce::uint8> (jsonText, [] (WeightListReader& reader, juce::Array<juce::uint8>& weights)
    {
        return reader.read (weights);
    });
}

juce::Array<std::pair<double, double>> UntrustedInput::readPointList (const juce::String& jsonText)
{
    return readJsonList<std::pair<double, double>> (jsonText, [] (WeightListReader& reader,
                                                                  juce::Array<std::pair<double, double>>& points)
    {
        return reader.readPoints (points);
    });
}
