#include "StateCodec.h"
#include "core/platform/ProductInfo.h"
#include "StateLoader.h"
#include "UntrustedInput.h"
#include "XmlTextWriter.h"

#include <cstring>

namespace
{
    // "VC2!" read as a little-endian number: the framework's mark for a state chunk.
    constexpr int chunkMagic = 0x21324356;

    /** The framework's check, which takes a character at a time, after a run of
        plain ASCII (most of a state, a long loop's text all of it) is passed
        over eight bytes at a time. The check ends at a zero byte as the
        framework's does, so the run stops before one. */
    bool isValidUtf8 (const char* text, size_t numBytes)
    {
        constexpr juce::uint64 ones = 0x0101010101010101ull, highBits = 0x8080808080808080ull;
        const auto* p = text;
        const auto* const end = text + numBytes;

        for (; end - p >= 8; p += 8)
        {
            juce::uint64 word;
            std::memcpy (&word, p, sizeof (word));

            const auto hasZero = (word - ones) & ~word & highBits;
            if ((hasZero | (word & highBits)) != 0)
                break;
        }

        return juce::CharPointer_UTF8::isValidString (p, (int) (end - p));
    }
}

StateCodec::StateCodec (const juce::AudioProcessorValueTreeState& parametersToUse)
    : parameters (parametersToUse), lookup (parametersToUse)
{
}

StateCodec::Decoded StateCodec::read (const void* data, int sizeInBytes) const
{
    Decoded decoded;
    size_t numBytes = 0;
    const auto* text = findStateText (data, sizeInBytes, numBytes, decoded.problem);

    if (text == nullptr)
        return decoded;

    // The tree is built as the text is read, in place: an XmlElement made first
    // and turned into the tree after, or a copy of the text into a string, each
    // cost a good part of a restore. Which preset the state came from is not
    // part of the state itself.
    const auto parameterLookup = lookup.get();
    StateReader reader (StateLoader::readerOptions (*parameterLookup, "preset.name"));

    if (! UntrustedInput::readXml (text, numBytes, reader, decoded.problem))
        return decoded;

    if (! reader.getRootName().equalsIgnoreCase ("PluginTree"))
    {
        decoded.problem = "wrong root element " + reader.getRootName();
        return decoded;
    }

    decoded.presetName = reader.getSetAsideValue();

    auto loaded = StateLoader::load (reader, *parameterLookup);
    decoded.tree = loaded.tree;
    decoded.problem = loaded.problem;
    decoded.leftOut = loaded.leftOut;
    decoded.heldToRange = loaded.heldToRange;
    decoded.timingRepaired = loaded.timingRepaired;
    decoded.timingNote = loaded.timingNote;
    return decoded;
}

const char* StateCodec::findStateText (const void* data, int sizeInBytes, size_t& numBytes, juce::String& problem)
{
    if (data == nullptr || sizeInBytes < 9)
    {
        problem = "too short";
        return nullptr;
    }

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != (juce::uint32) chunkMagic)
    {
        problem = "not a state of this plug-in";
        return nullptr;
    }

    const auto declared = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
    {
        problem = "empty";
        return nullptr;
    }

    // Only the bytes that are really there are read, whatever the length field says.
    numBytes = juce::jmin ((size_t) declared, (size_t) sizeInBytes - 8);
    const auto* text = reinterpret_cast<const char*> (bytes + 8);

    // The framework's UTF-8 reader trusts its input; text that is not UTF-8 would
    // reach the state and crash the string functions that read it later.
    if (! isValidUtf8 (text, numBytes))
    {
        problem = "its text is not UTF-8";
        return nullptr;
    }

    return text;
}

std::unique_ptr<juce::XmlElement> StateCodec::createStateXml (const StateSnapshot::Contents& contents,
                                                              const juce::String& presetName) const
{
    auto xml = std::make_unique<juce::XmlElement> (parameters.state.getType().toString());
    contents.properties.copyToXmlAttributes (*xml);

    for (const auto& id : contents.parameterOrder)
    {
        if (auto* value = parameters.getRawParameterValue (id))
        {
            auto* child = xml->createNewChildElement ("PARAM");
            child->setAttribute ("id", id);
            child->setAttribute ("value", juce::var ((double) value->load()).toString());
        }
    }

    xml->setAttribute ("preset.name", presetName);
    xml->setAttribute ("version", ProductInfo::version);
    return xml;
}

void StateCodec::write (const juce::XmlElement& state, juce::MemoryBlock& destData)
{
    // Room for the whole chunk from the start: a block that grows as it is
    // written is copied at each step, and a long loop's text with it.
    const auto room = 8 + XmlTextWriter::getUnescapedSize (state) + 32;
    if (destData.getSize() < room)
    {
        destData.reset();
        destData.ensureSize (room);
    }

    // The framework's layout, with the XML on one line and without a declaration;
    // the length is filled in once the text is written.
    juce::MemoryOutputStream out (destData, false);
    out.writeInt (chunkMagic);
    out.writeInt (0);
    XmlTextWriter::writeSingleLine (state, out);
    out.writeByte (0);
    out.flush();

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) destData.getSize() - 9);
    destData.copyFrom (&length, 4, 4);
}
