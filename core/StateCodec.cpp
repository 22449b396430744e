#include "StateCodec.h"
#include "ProductInfo.h"
#include "StateLoader.h"
#include "UntrustedInput.h"

namespace
{
    // "VC2!" read as a little-endian number: the framework's mark for a state chunk.
    constexpr int chunkMagic = 0x21324356;
}

StateCodec::StateCodec (const juce::AudioProcessorValueTreeState& parametersToUse)
    : parameters (parametersToUse)
{
}

StateCodec::Decoded StateCodec::read (const void* data, int sizeInBytes) const
{
    Decoded decoded;
    auto xml = readStateChunk (data, sizeInBytes, decoded.problem);

    if (xml == nullptr)
        return decoded;

    // Which preset the state came from is not part of the state itself.
    decoded.presetName = xml->getStringAttribute ("preset.name");
    xml->removeAttribute ("preset.name");

    auto loaded = StateLoader::load (*xml, parameters);
    decoded.tree = loaded.tree;
    decoded.problem = loaded.problem;
    decoded.timingRepaired = loaded.timingRepaired;
    return decoded;
}

std::unique_ptr<juce::XmlElement> StateCodec::readStateChunk (const void* data, int sizeInBytes, juce::String& problem)
{
    if (data == nullptr || sizeInBytes < 9)
    {
        problem = "too short";
        return {};
    }

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != (juce::uint32) chunkMagic)
    {
        problem = "not a state of this plug-in";
        return {};
    }

    const auto declared = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declared <= 0)
    {
        problem = "empty";
        return {};
    }

    // Only the bytes that are really there are read, whatever the length field says.
    const auto available = juce::jmin ((size_t) declared, (size_t) sizeInBytes - 8);

    // The framework's UTF-8 reader trusts its input; text that is not UTF-8 would
    // reach the state and crash the string functions that read it later.
    if (! juce::CharPointer_UTF8::isValidString (reinterpret_cast<const char*> (bytes + 8), (int) available))
    {
        problem = "its text is not UTF-8";
        return {};
    }
    // Read in place: a copy into a string first cost as much as a tenth of a restore.
    auto xml = UntrustedInput::parseXml (reinterpret_cast<const char*> (bytes + 8), available, problem);
    if (xml == nullptr)
        return {};

    if (! xml->getTagName().equalsIgnoreCase ("PluginTree"))
    {
        problem = "wrong root element " + xml->getTagName();
        return {};
    }

    return xml;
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
    destData.reset();

    // The framework's layout, with the XML on one line and without a declaration;
    // the length is filled in once the text is written.
    juce::MemoryOutputStream out (destData, false);
    out.writeInt (chunkMagic);
    out.writeInt (0);
    state.writeTo (out, juce::XmlElement::TextFormat().singleLine().withoutHeader());
    out.writeByte (0);
    out.flush();

    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) destData.getSize() - 9);
    destData.copyFrom (&length, 4, 4);
}
