// Outside XML text as such: any bytes given to the reader every loader of
// outside XML uses (UntrustedInput::parseXml).
//
// After every input:
//   - refused text has a reason, accepted text none;
//   - an accepted tree keeps the limits: nesting, attributes and children per
//     element, elements and attributes in all;
//   - an accepted tree, written by the framework's writer (as a state is
//     saved), reads back as the same tree, and reading the input again gives it
//     again.

#include "FuzzSupport.h"
#include "core/state/UntrustedInput.h"
#include "tests/SameXmlTree.h"

namespace
{
    struct Counts
    {
        int elements = 0, attributes = 0;
    };

    void checkLimits (const juce::XmlElement& e, int depth, Counts& counts)
    {
        zv3fuzz::check (depth <= UntrustedInput::maximumNestingDepth, "an accepted tree nests too deeply");
        zv3fuzz::check (e.getNumAttributes() <= UntrustedInput::maximumAttributesPerElement,
                        "an accepted element has too many attributes");
        zv3fuzz::check (e.getNumChildElements() <= UntrustedInput::maximumChildrenPerElement,
                        "an accepted element has too many children");

        ++counts.elements;
        counts.attributes += e.getNumAttributes();

        for (auto* child : e.getChildIterator())
        {
            if (child->isTextElement())
                ++counts.elements;
            else
                checkLimits (*child, depth + 1, counts);
        }
    }

    /** False for trees the framework's writer writes as another tree: a text
        element with nothing but white space (which reads back as none), beside
        another text element (which reads back joined) or with a carriage return
        (written as it is, which XML reads as a line feed). */
    bool writesAsItReads (const juce::XmlElement& e)
    {
        bool previousWasText = false;

        for (auto* child : e.getChildIterator())
        {
            const bool isText = child->isTextElement();

            if (isText && (previousWasText || child->getText().trim().isEmpty() || child->getText().containsChar ('\r')))
                return false;

            // The framework's one-line writer crashes on an element after text
            // (the settings file refuses such values for that reason).
            if (! isText && previousWasText)
                return false;

            if (! isText && ! writesAsItReads (*child))
                return false;

            previousWasText = isText;
        }

        return true;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::String problem;
    const auto xml = UntrustedInput::parseXml (reinterpret_cast<const char*> (data), size, problem);

    if (xml == nullptr)
    {
        zv3fuzz::check (problem.isNotEmpty(), "text was refused without a reason");
        return 0;
    }

    zv3fuzz::check (problem.isEmpty(), "accepted text came with a reason", problem);

    Counts counts;
    checkLimits (*xml, 1, counts);
    zv3fuzz::check (counts.elements <= UntrustedInput::maximumElementsPerDocument, "an accepted tree has too many elements");
    zv3fuzz::check (counts.attributes <= UntrustedInput::maximumAttributesPerDocument,
                    "an accepted tree has too many attributes");

    juce::String again;
    const auto second = UntrustedInput::parseXml (reinterpret_cast<const char*> (data), size, again);
    zv3fuzz::check (second != nullptr && sameXmlTree (*second, *xml), "reading the same text twice differed");

    if (writesAsItReads (*xml))
    {
        for (auto format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
        {
            const auto written = xml->toString (format);
            const auto reread = UntrustedInput::parseXml (written, again);
            zv3fuzz::check (reread != nullptr && sameXmlTree (*reread, *xml), "a tree written out did not read back the same",
                            written.substring (0, 2000) + "\n---\n" + again);
        }
    }

    return 0;
}
