#pragma once

#include <juce_core/juce_core.h>

/** The same tree: tag names, attributes with their values in their order,
    children in theirs, and the text of text elements. (The framework's own
    comparison ignores text and, or else demands, attribute order everywhere.) */
inline bool sameXmlTree (const juce::XmlElement& a, const juce::XmlElement& b)
{
    if (a.isTextElement() || b.isTextElement())
        return a.isTextElement() == b.isTextElement() && a.getText() == b.getText();

    if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes()
         || a.getNumChildElements() != b.getNumChildElements())
        return false;

    for (int i = 0; i < a.getNumAttributes(); ++i)
        if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
            return false;

    for (int i = 0; i < a.getNumChildElements(); ++i)
        if (! sameXmlTree (*a.getChildElement (i), *b.getChildElement (i)))
            return false;

    return true;
}
