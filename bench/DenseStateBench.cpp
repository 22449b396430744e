// A state that holds the densest loop (128 beats, every lane at full chance):
// saving it, restoring it, and writing the loop's text into the state after a
// generation, each next to the same text written into a memory stream and read
// with expat, and nothing else.
//
//   save     BM_SaveDense_Zelvanto3      vs  BM_SaveDense_Reference (the chunk's
//            XML written from its values, escaped, into a memory stream)
//   restore  BM_RestoreDense_Zelvanto3   vs  BM_RestoreDense_Reference (the chunk's
//            XML read by expat, each attribute value copied out)
//   text     BM_LoopTextDense_Zelvanto3  vs  BM_LoopTextDense_Reference (the loop's
//            items written with integer formatting into a memory stream)
//
// Two loops drawn from different seeds take turns, so every round really
// changes the state (an unchanged property is not written again).

#include <benchmark/benchmark.h>
#include <expat.h>

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "BenchSupport.h"
#include "DenseProcessor.h"

namespace
{
    constexpr std::array<juce::uint32, 2> seeds { 42, 43 };

    /** A dense instance whose current loop is the densest loop of `seed`. */
    struct DenseLoopInstance
    {
        explicit DenseLoopInstance (juce::uint32 seed)
        {
            RandomSource random (seed);
            loop = FlatLoop::share (dense.processor->getLoopGenerator().generateLoop (random));
            dense.processor->setMidiClip (loop, true);
        }

        juce::MemoryBlock save() const
        {
            juce::MemoryBlock block;
            dense.processor->getStateInformation (block);
            return block;
        }

        DenseProcessor dense;
        FlatLoop::Shared loop;
    };

    struct DenseStates
    {
        DenseStates()
        {
            for (auto seed : seeds)
            {
                DenseLoopInstance instance (seed);
                chunks.push_back (instance.save());
                loops.push_back (instance.loop);
            }
        }

        std::vector<juce::MemoryBlock> chunks;
        std::vector<FlatLoop::Shared> loops;
    };

    const DenseStates& denseStates()
    {
        static const DenseStates states;
        return states;
    }

    void setDenseCounters (benchmark::State& state)
    {
        state.counters["chunk_MB"] = (double) denseStates().chunks.front().getSize() / 1.0e6;
        state.counters["events"] = (double) denseStates().loops.front()->getNumEvents();
    }

    //==============================================================================
    /** The chunk's document as plain values: what a writer of the same text
        starts from. */
    struct PlainElement
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<PlainElement> children;
    };

    PlainElement plainElementOf (const juce::XmlElement& xml)
    {
        PlainElement element { xml.getTagName().toStdString(), {}, {} };

        for (int i = 0; i < xml.getNumAttributes(); ++i)
            element.attributes.emplace_back (xml.getAttributeName (i).toStdString(), xml.getAttributeValue (i).toStdString());

        for (auto* child : xml.getChildIterator())
            element.children.push_back (plainElementOf (*child));

        return element;
    }

    const char* chunkText (const juce::MemoryBlock& chunk)
    {
        return static_cast<const char*> (chunk.getData()) + 8;
    }

    size_t chunkTextLength (const juce::MemoryBlock& chunk)
    {
        return chunk.getSize() - 9;
    }

    void writeEscaped (juce::MemoryOutputStream& out, const std::string& text)
    {
        size_t runStart = 0;

        for (size_t i = 0; i < text.size(); ++i)
        {
            const char* replacement = nullptr;

            switch (text[i])
            {
                case '&':  replacement = "&amp;"; break;
                case '"':  replacement = "&quot;"; break;
                case '<':  replacement = "&lt;"; break;
                case '>':  replacement = "&gt;"; break;
                default:   break;
            }

            if (replacement != nullptr)
            {
                out.write (text.data() + runStart, i - runStart);
                out.write (replacement, std::strlen (replacement));
                runStart = i + 1;
            }
        }

        out.write (text.data() + runStart, text.size() - runStart);
    }

    void writeElement (juce::MemoryOutputStream& out, const PlainElement& element)
    {
        out.writeByte ('<');
        out.write (element.name.data(), element.name.size());

        for (const auto& [name, value] : element.attributes)
        {
            out.writeByte (' ');
            out.write (name.data(), name.size());
            out.write ("=\"", 2);
            writeEscaped (out, value);
            out.writeByte ('"');
        }

        if (element.children.empty())
        {
            out.write ("/>", 2);
            return;
        }

        out.writeByte ('>');
        for (const auto& child : element.children)
            writeElement (out, child);
        out.write ("</", 2);
        out.write (element.name.data(), element.name.size());
        out.writeByte ('>');
    }

    /** The chunk of `document`, written as the product writes it. */
    [[gnu::noinline]] void writeReferenceChunk (const PlainElement& document, juce::MemoryBlock& block)
    {
        block.reset();
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (0);
        writeElement (out, document);
        out.writeByte (0);
        out.flush();
        const auto length = (juce::uint32) block.getSize() - 9;
        block.copyFrom (&length, 4, 4);
    }

    void BM_SaveDense_Reference (benchmark::State& state)
    {
        std::vector<PlainElement> documents;
        for (const auto& chunk : denseStates().chunks)
            documents.push_back (plainElementOf (*juce::parseXML (juce::String::fromUTF8 (chunkText (chunk), (int) chunkTextLength (chunk)))));

        juce::MemoryBlock block;
        size_t round = 0;

        for (auto _ : state)
            writeReferenceChunk (documents[round++ % documents.size()], block);

        // The same text as the product's, or the comparison means nothing.
        if (block != denseStates().chunks[(round - 1) % documents.size()])
            state.SkipWithError ("the reference wrote another text than the product");

        setDenseCounters (state);
    }

    void BM_SaveDense_Zelvanto3 (benchmark::State& state)
    {
        std::vector<std::unique_ptr<DenseLoopInstance>> instances;
        for (auto seed : seeds)
            instances.push_back (std::make_unique<DenseLoopInstance> (seed));

        juce::MemoryBlock block;
        size_t round = 0;

        for (auto _ : state)
            instances[round++ % instances.size()]->dense.processor->getStateInformation (block);

        setDenseCounters (state);
    }

    //==============================================================================
    /** What an expat reader of the chunk does at the least: every attribute's
        name and value copied out. */
    struct ExpatCopy
    {
        static void startElement (void* data, const XML_Char* name, const XML_Char** attributes)
        {
            auto& copy = *static_cast<ExpatCopy*> (data);
            copy.names.emplace_back (name);

            for (auto* a = attributes; *a != nullptr; a += 2)
                copy.values.emplace_back (a[1]);
        }

        static void endElement (void*, const XML_Char*) {}

        std::vector<std::string> names, values;
    };

    /** The chunk's text read by expat, every attribute copied out. */
    [[gnu::noinline]] bool readReferenceChunk (const juce::MemoryBlock& chunk)
    {
        ExpatCopy copy;
        auto* parser = XML_ParserCreate ("UTF-8");
        XML_SetUserData (parser, &copy);
        XML_SetElementHandler (parser, ExpatCopy::startElement, ExpatCopy::endElement);

        const auto parsed = XML_Parse (parser, chunkText (chunk), (int) chunkTextLength (chunk), XML_TRUE) == XML_STATUS_OK;

        XML_ParserFree (parser);
        benchmark::DoNotOptimize (copy.values.data());
        return parsed;
    }

    void BM_RestoreDense_Reference (benchmark::State& state)
    {
        const auto& chunks = denseStates().chunks;
        size_t round = 0;

        for (auto _ : state)
            if (! readReferenceChunk (chunks[round++ % chunks.size()]))
                state.SkipWithError ("expat refused the chunk");

        setDenseCounters (state);
    }

    void BM_RestoreDense_Zelvanto3 (benchmark::State& state)
    {
        const auto& chunks = denseStates().chunks;
        DenseProcessor dense;
        size_t round = 0;

        for (auto _ : state)
        {
            const auto& chunk = chunks[round++ % chunks.size()];
            dense.processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
        }

        setDenseCounters (state);
    }

    //==============================================================================
    void appendNumber (juce::MemoryOutputStream& out, int value)
    {
        char digits[16];
        const auto end = std::to_chars (digits, digits + sizeof (digits), value).ptr;
        out.write (digits, (size_t) (end - digits));
    }

    /** The loop's items written into a memory stream: the least that turning a
        loop into its text takes. */
    [[gnu::noinline]] void writeReferenceLoopText (const FlatLoop& loop, juce::MemoryOutputStream& out)
    {
        out.reset();
        out.preallocate ((size_t) loop.getNumEvents() * 18);

        for (const auto& e : loop)
        {
            if (&e != loop.begin())
                out.writeByte ('|');

            switch (e.bytes[0] & 0xf0)
            {
                case 0x90:  out.write ("NOn:", 4); appendNumber (out, e.bytes[1]); out.writeByte (':'); appendNumber (out, e.bytes[2]); break;
                case 0x80:  out.write ("NOff:", 5); appendNumber (out, e.bytes[1]); break;
                case 0xb0:  out.write ("CC:", 3); appendNumber (out, e.bytes[1]); out.writeByte (':'); appendNumber (out, e.bytes[2]); break;
                case 0xe0:  out.write ("P:", 2); appendNumber (out, e.bytes[1] | (e.bytes[2] << 7)); break;
                default:    break;
            }

            out.writeByte (':');
            appendNumber (out, e.tick);
        }
    }

    void BM_LoopTextDense_Reference (benchmark::State& state)
    {
        const auto& loops = denseStates().loops;
        size_t round = 0;
        juce::MemoryOutputStream out;

        for (auto _ : state)
        {
            writeReferenceLoopText (*loops[round++ % loops.size()], out);
            benchmark::DoNotOptimize (out.getData());
        }

        setDenseCounters (state);
    }

    /** What the message thread does after each generation of the densest loop:
        the loop made current, its text written into the state tree, and the
        tree's listeners told. */
    void BM_LoopTextDense_Zelvanto3 (benchmark::State& state)
    {
        const auto& loops = denseStates().loops;
        DenseProcessor dense;
        size_t round = 0;

        for (auto _ : state)
            dense.processor->setMidiClip (loops[round++ % loops.size()], false);

        setDenseCounters (state);
    }
}

BENCHMARK (BM_SaveDense_Reference)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SaveDense_Zelvanto3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RestoreDense_Reference)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RestoreDense_Zelvanto3)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoopTextDense_Reference)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LoopTextDense_Zelvanto3)->Unit (benchmark::kMillisecond);
