// The host's state chunk on its own: what is refused and why, and what a save writes.

#include <gtest/gtest.h>

#include "core/state/PresetState.h"
#include "core/platform/ProductInfo.h"
#include "core/state/StateCodec.h"
#include "EngineTestTree.h"

namespace
{
    // Builds a chunk as the codec reads it: a mark, a declared text length, the text and a zero
    // byte. The mark and length are passed separately from the text so that a header can
    // contradict it.
    juce::MemoryBlock chunk (juce::uint32 magic, juce::int32 declaredLength, const char* text, size_t textBytes)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt ((int) magic);
        out.writeInt (declaredLength);
        out.write (text, textBytes);
        // The zero byte is not counted in the declared length; chunk ("<a/>") declares 4 and holds
        // 4 + 4 + 4 + 1 = 13 bytes.
        out.writeByte (0);
        // flush trims the external block to the bytes written before it is returned.
        out.flush();
        return block;
    }

    juce::MemoryBlock chunk (const char* text)
    {
        // A well-formed chunk: the mark the codec accepts and the text's true length.
        return chunk (0x21324356, (juce::int32) std::strlen (text), text, std::strlen (text));
    }
}

TEST (StateCodec, RefusesWhatItCannotReadAndSaysWhy)
{
    EngineTestProcessor parameters;
    const StateCodec codec (parameters.valueTreeState);

    const char notUtf8[] = "<PluginTree a=\"\xff\xfe\"/>";

    struct Case { const char* what; juce::MemoryBlock data; const char* problem; };
    // "only a header" copies the first 8 bytes of a good chunk, so its mark and length are right
    // but no text follows. A declared length of zero or below reads as empty, even though text
    // follows.
    const Case cases[] = {
        { "nothing",            juce::MemoryBlock(),                                         "too short" },
        { "only a header",      juce::MemoryBlock (chunk ("<a/>").getData(), 8),            "too short" },
        { "another mark",       chunk (0x21324357, 4, "<a/>", 4),                            "not a state of this plug-in" },
        { "zero length",        chunk (0x21324356, 0, "<a/>", 4),                            "empty" },
        { "negative length",    chunk (0x21324356, -4, "<a/>", 4),                           "empty" },
        { "text not UTF-8",     chunk (notUtf8),                                             "its text is not UTF-8" },
        { "another root",       chunk ("<SomethingElse a=\"1\"/>"),                          "wrong root element SomethingElse" },
    };

    for (const auto& c : cases)
    {
        // codec.read takes the size as an int.
        const auto decoded = codec.read (c.data.getData(), (int) c.data.getSize());
        EXPECT_FALSE (decoded.tree.isValid()) << c.what;
        EXPECT_EQ (decoded.problem, c.problem) << c.what;
    }

    // A null pointer with a size is refused too, and never read.
    EXPECT_EQ (codec.read (nullptr, 100).problem, "too short");
}

TEST (StateCodec, WritesTheSnapshotAndTheParametersAndReadsThemBack)
{
    EngineTestProcessor parameters;
    parameters.set ("l.c", 33.0f);
    const StateCodec codec (parameters.valueTreeState);

    StateSnapshot::Contents contents;
    contents.properties.set ("nume", 3);
    contents.properties.set ("deno", 8);
    // One id names no parameter; the expected text holds only the PARAM for l.c, so an unknown id
    // writes nothing.
    contents.parameterOrder = { "l.c", "no.such.parameter" };

    const auto xml = codec.createStateXml (contents, "Mine");
    // The block starts with 9 bytes of other content; the equality below shows that write replaces
    // rather than appends.
    juce::MemoryBlock block ("left over", 9);
    StateCodec::write (*xml, block);

    // "VC2!", the text's length, the text on one line, a zero byte.
    const juce::String text = juce::String ("<PluginTree nume=\"3\" deno=\"8\" preset.name=\"Mine\" version=\"")
                                + ProductInfo::version + "\"><PARAM id=\"l.c\" value=\"33.0\"/></PluginTree>";
    // The expected bytes come from the same helper, so mark, length and trailing zero must match
    // byte for byte.
    const auto expected = chunk (text.toRawUTF8());
    EXPECT_EQ (block, expected);

    const auto decoded = codec.read (block.getData(), (int) block.getSize());
    ASSERT_TRUE (decoded.tree.isValid()) << decoded.problem;
    EXPECT_EQ (decoded.presetName, "Mine");
    // The preset name comes back as presetName and is taken off the tree.
    EXPECT_FALSE (decoded.tree.hasProperty ("preset.name"));
    EXPECT_EQ ((int) decoded.tree["nume"], 3);
    EXPECT_EQ ((int) decoded.tree["deno"], 8);
    EXPECT_EQ (PresetState::getStateParameterValue (decoded.tree, "l.c").getFloatValue(), 33.0f);
    // nume 3 and deno 8 are usable, so nothing needs mending.
    EXPECT_FALSE (decoded.timingRepaired);
}
