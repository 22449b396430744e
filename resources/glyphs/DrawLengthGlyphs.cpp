// Draws the note glyphs of the Length page as PNG images (white symbols on a
// transparent ground) and writes them into the folder given as the only
// argument, both as PNG files and as a C++ source that embeds their bytes
// (ZV3Glyphs.h and ZV3Glyphs.cpp, namespace ZV3Glyphs, NAME_png and
// NAME_pngSize). The build runs it, so the artwork lives here as code: change a
// shape, rebuild, and the page shows it.
//
//   LengthGlyphs.png   352 x 33: sixteen 22 x 33 cells, demisemiquaver to semibreve
//                      (plain, dotted and triplet values), in the page's column order
//   RestGlyph.png      22 x 33: a crotchet rest
//   StaccatoGlyph.png  22 x 33: a crotchet with a staccato dot
//   TenutoGlyph.png    22 x 33: a crotchet with a tenuto line

#include <juce_graphics/juce_graphics.h>
#include <iostream>

namespace
{
    constexpr int cellWidth = 22;
    constexpr int cellHeight = 33;

    enum class Head { filled, hollow, whole };

    struct Note
    {
        Head head;
        int flags;          // 0 for crotchets and longer
        bool stem;
        bool dotted;
        bool triplet;
    };

    constexpr float headX = 8.5f;
    constexpr float stemTop = 3.5f;

    juce::Path noteHead (float cx, float cy, Head head)
    {
        juce::Path p;
        if (head == Head::whole)
        {
            // Wider and upright, with the thick sides of an engraved semibreve.
            p.addEllipse (cx - 4.6f, cy - 3.0f, 9.2f, 6.0f);
            juce::Path hole;
            hole.addEllipse (-1.6f, -2.4f, 3.2f, 4.8f);
            hole.applyTransform (juce::AffineTransform::rotation (-0.6f).translated (cx, cy));
            p.addPath (hole);
            p.setUsingNonZeroWinding (false);
            return p;
        }

        p.addEllipse (-3.9f, -2.7f, 7.8f, 5.4f);
        if (head == Head::hollow)
        {
            juce::Path hole;
            hole.addEllipse (-3.0f, -1.25f, 6.0f, 2.5f);
            p.addPath (hole);
            p.setUsingNonZeroWinding (false);
        }
        p.applyTransform (juce::AffineTransform::rotation (-0.35f).translated (cx, cy));
        return p;
    }

    /** A small "3" above the head, left of the stem, for the triplet values. */
    void drawTripletMark (juce::Graphics& g)
    {
        const float x = 7.4f;
        juce::Path three;
        three.addCentredArc (x, 3.3f, 2.1f, 2.0f, 0.0f, -1.3f, juce::MathConstants<float>::pi, true);
        three.addCentredArc (x, 7.3f, 2.3f, 2.0f, 0.0f, 0.0f, juce::MathConstants<float>::pi + 1.3f, true);
        g.strokePath (three, juce::PathStrokeType (1.1f));
    }

    void drawNote (juce::Graphics& g, const Note& note, float headY)
    {
        g.setColour (juce::Colours::white);
        g.fillPath (noteHead (headX, headY, note.head));

        const float stemX = headX + 3.2f;
        if (note.stem)
            g.fillRect (juce::Rectangle<float> (stemX, stemTop, 1.3f, headY - 1.0f - stemTop));

        // Flags hang from the stem to the right, closer together when there are three.
        const float spacing = note.flags > 2 ? 3.6f : 4.6f;
        for (int i = 0; i < note.flags; ++i)
        {
            const float y = stemTop + 0.3f + (float) i * spacing;
            juce::Path flag;
            flag.startNewSubPath (stemX + 0.6f, y);
            flag.cubicTo (stemX + 1.2f, y + 3.2f, stemX + 6.8f, y + 4.2f, stemX + 5.0f, y + 9.5f);
            g.strokePath (flag, juce::PathStrokeType (1.5f));
        }

        if (note.dotted)
            g.fillEllipse (headX + 7.8f, headY - 1.9f, 2.6f, 2.6f);

        if (note.triplet)
            drawTripletMark (g);
    }

    juce::Image newCell (int cells = 1)
    {
        return juce::Image (juce::Image::ARGB, cellWidth * cells, cellHeight, true);
    }

    juce::Image drawLengthStrip()
    {
        // Shortest first; every value comes plain, dotted or as a triplet as the
        // page's columns list them.
        const Note notes[] = {
            { Head::filled, 3, true, false, false },   // demisemiquaver
            { Head::filled, 3, true, true,  false },
            { Head::filled, 2, true, false, true  },   // semiquaver
            { Head::filled, 2, true, false, false },
            { Head::filled, 2, true, true,  false },
            { Head::filled, 1, true, false, true  },   // quaver
            { Head::filled, 1, true, false, false },
            { Head::filled, 1, true, true,  false },
            { Head::filled, 0, true, false, true  },   // crotchet
            { Head::filled, 0, true, false, false },
            { Head::filled, 0, true, true,  false },
            { Head::hollow, 0, true, false, true  },   // minim
            { Head::hollow, 0, true, false, false },
            { Head::hollow, 0, true, true,  false },
            { Head::whole,  0, false, false, true },   // semibreve
            { Head::whole,  0, false, false, false } };

        auto strip = newCell (16);
        juce::Graphics g (strip);
        for (int k = 0; k < 16; ++k)
        {
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (k * cellWidth, 0, cellWidth, cellHeight);
            g.setOrigin (k * cellWidth, 0);
            drawNote (g, notes[k], 27.0f);
        }
        return strip;
    }

    juce::Image drawRest()
    {
        auto image = newCell();
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);

        // The crotchet rest: a zigzag whose middle stroke is the heavy one,
        // ending in a hook that opens to the left.
        juce::Path upper, middle, hook;
        upper.startNewSubPath (8.5f, 5.0f);
        upper.lineTo (13.0f, 10.5f);
        middle.startNewSubPath (13.0f, 10.5f);
        middle.quadraticTo (9.5f, 13.5f, 9.8f, 15.5f);
        middle.lineTo (14.0f, 21.0f);
        hook.startNewSubPath (14.0f, 21.0f);
        hook.cubicTo (11.0f, 19.0f, 7.5f, 21.5f, 11.5f, 27.5f);

        g.strokePath (upper, juce::PathStrokeType (1.4f));
        g.strokePath (middle, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.strokePath (hook, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return image;
    }

    /** A crotchet a little higher than the strip's, with room below for its mark. */
    juce::Image drawArticulatedCrotchet (bool staccato)
    {
        auto image = newCell();
        juce::Graphics g (image);
        const float headY = 22.0f;
        drawNote (g, { Head::filled, 0, true, false, false }, headY);

        if (staccato)
            g.fillEllipse (headX - 1.4f, 28.6f, 2.8f, 2.8f);
        else
            g.fillRect (juce::Rectangle<float> (headX - 4.5f, 29.3f, 9.0f, 1.6f));
        return image;
    }

    juce::MemoryBlock encode (const juce::Image& image)
    {
        juce::MemoryOutputStream out;
        if (! juce::PNGImageFormat().writeImageToStream (image, out))
            return {};
        return out.getMemoryBlock();
    }

    /** Writes the file only when its content changes, so the build does not
        recompile what did not change. */
    bool writeIfChanged (const juce::File& file, const juce::MemoryBlock& content)
    {
        juce::MemoryBlock existing;
        if (file.existsAsFile() && file.loadFileAsData (existing) && existing == content)
            return true;
        return file.replaceWithData (content.getData(), content.getSize());
    }

    bool writeIfChanged (const juce::File& file, const juce::String& text)
    {
        return writeIfChanged (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " OUTPUT_FOLDER\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    const std::pair<const char*, juce::Image> glyphs[] = {
        { "LengthGlyphs", drawLengthStrip() },
        { "RestGlyph", drawRest() },
        { "StaccatoGlyph", drawArticulatedCrotchet (true) },
        { "TenutoGlyph", drawArticulatedCrotchet (false) } };

    juce::String header ("// Written by DrawLengthGlyphs at build time.\n#pragma once\n\nnamespace ZV3Glyphs\n{\n");
    juce::String source ("// Written by DrawLengthGlyphs at build time.\n#include \"ZV3Glyphs.h\"\n\nnamespace ZV3Glyphs\n{\n");
    bool written = true;

    for (const auto& [name, image] : glyphs)
    {
        const auto png = encode (image);
        written = written && png.getSize() > 0 && writeIfChanged (folder.getChildFile (juce::String (name) + ".png"), png);

        header << "    extern const char " << name << "_png[];\n"
               << "    extern const int " << name << "_pngSize;\n";
        source << "    extern const char " << name << "_png[] = {";
        for (size_t i = 0; i < png.getSize(); ++i)
            source << (i % 24 == 0 ? "\n        " : "") << (int) (signed char) png[i] << ",";
        source << "\n    };\n    extern const int " << name << "_pngSize = " << (int) png.getSize() << ";\n";
    }

    header << "}\n";
    source << "}\n";
    written = written && writeIfChanged (folder.getChildFile ("ZV3Glyphs.h"), header)
                      && writeIfChanged (folder.getChildFile ("ZV3Glyphs.cpp"), source);

    if (! written)
    {
        std::cerr << "could not write the glyphs into " << folder.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
