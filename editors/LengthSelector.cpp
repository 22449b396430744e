/*
 * Builds the Length page: sixteen note-length sliders plus rest, staccato and tenuto sliders, each
 * bound through a SliderAttachment to a parameter of the value tree state, with a glyph under each
 * column. The constructor wires the sliders and decodes the glyph images once. resized places the
 * sliders in columns, and paint draws each glyph into the cell glyphCell computes from upperArea
 * and the bottom strip, so both depend on computeAreas having run in resized.
 */
#include "LengthSelector.h"
#include "SliderColumns.h"
#include "ZV3Glyphs.h"
#include <juce_core/juce_core.h>

namespace
{
    // A length's parameter id, and the phrase its tooltip uses.
    struct Length
    {
        const char* id;
        const char* name;
    };

    // Index k serves as slider k, parameter lengthId (k) and the k-th glyph of the strip image, so
    // the entries run shortest first, in the strip's order.
    const Length lengths[LengthSelector::numLengths] = {
        { "l.dsq",  "a demisemiquaver (32nd note)" },
        { "l.dsqd", "a dotted demisemiquaver (dotted 32nd note)" },
        { "l.sq3",  "a triplet semiquaver (triplet 16th note)" },
        { "l.sq",   "a semiquaver (16th note)" },
        { "l.sqd",  "a dotted semiquaver (dotted 16th note)" },
        { "l.q3",   "a triplet quaver (triplet 8th note)" },
        { "l.q",    "a quaver (8th note)" },
        { "l.qd",   "a dotted quaver (dotted 8th note)" },
        { "l.c3",   "a triplet crotchet (triplet quarter note)" },
        { "l.c",    "a crotchet (quarter note)" },
        { "l.cd",   "a dotted crotchet (dotted quarter note)" },
        { "l.m3",   "a triplet minim (triplet half note)" },
        { "l.m",    "a minim (half note)" },
        { "l.md",   "a dotted minim (dotted half note)" },
        { "l.b3",   "a triplet semibreve (triplet whole note)" },
        { "l.b",    "a semibreve (whole note)" } };

    // Returns an invalid Image when the bytes do not decode; the int size is widened for the
    // loader.
    juce::Image decode (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    // The slider is added to the page, then made vertical; without a text box its value shows only
    // by its thumb.
    void makeVertical (juce::Component& page, juce::Slider& slider, bool withTextBox)
    {
        page.addAndMakeVisible (slider);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        if (! withTextBox)
            slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    }
}

// k must lie in 0..numLengths - 1, since the table is indexed without a check.
const char* LengthSelector::lengthId (int k)
{
    return lengths[k].id;
}

juce::String LengthSelector::lengthTooltip (int k)
{
    return juce::String ("Set the probability of ") + lengths[k].name;
}

// Each length slider keeps a text box and is attached to parameter lengthId (k).
LengthSelector::LengthSelector (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree)
{
    for (int k = 0; k < numLengths; ++k)
    {
        auto& slider = lengthSliders[(size_t) k];
        makeVertical (*this, slider, true);
        lengthAttachments[(size_t) k] = std::make_unique<SliderAttachment> (valueTreeState, lengthId (k), slider);
    }

    for (int k = 0; k < numLengths; ++k)
        lengthSliders[(size_t) k].setTooltip (lengthTooltip (k));

    // The glyph images are decoded once here and only read in paint.
    lengthGlyphs = decode (ZV3Glyphs::LengthGlyphs_png, ZV3Glyphs::LengthGlyphs_pngSize);
    restGlyph = decode (ZV3Glyphs::RestGlyph_png, ZV3Glyphs::RestGlyph_pngSize);
    staccatoGlyph = decode (ZV3Glyphs::StaccatoGlyph_png, ZV3Glyphs::StaccatoGlyph_pngSize);
    tenutoGlyph = decode (ZV3Glyphs::TenutoGlyph_png, ZV3Glyphs::TenutoGlyph_pngSize);

    makeVertical (*this, restSlider, true);
    restAttachment = std::make_unique<SliderAttachment> (valueTreeState, "l.rest", restSlider);
    // Unlike the rest slider, the legato and staccato sliders show no text box.
    makeVertical (*this, legatoSlider, false);
    legatoAttachment = std::make_unique<SliderAttachment> (valueTreeState, "l.leg.high", legatoSlider);
    makeVertical (*this, staccatoSlider, false);
    staccatoAttachment = std::make_unique<SliderAttachment> (valueTreeState, "l.leg.low", staccatoSlider);

    restSlider.setTooltip ("Set the probability of a rest. The length of the rest is chosen with the same "
                           "probability as a non-rest note.");
    legatoSlider.setTooltip ("Set the probability of a tenuto note. The higher this slider is, the longer a note "
                             "will be. A note's length will be between the staccato and tenuto values.");
    staccatoSlider.setTooltip ("Set the probability of a staccato note. The lower this slider is, the shorter a note "
                               "can be. A note's length will be between the staccato and tenuto values.");
}

LengthSelector::~LengthSelector() = default;

void LengthSelector::resized()
{
    computeAreas();

    // Integer division leaves any remainder unused at the right: a width of 400 gives columns 21
    // wide, using 399 pixels.
    const int columnWidth = innerArea.getWidth() / numColumns;

    // On screen: the lengths, then rest, staccato and tenuto.
    juce::Slider* const columns[numColumns] = {
        &lengthSliders[0],  &lengthSliders[1],  &lengthSliders[2],  &lengthSliders[3],
        &lengthSliders[4],  &lengthSliders[5],  &lengthSliders[6],  &lengthSliders[7],
        &lengthSliders[8],  &lengthSliders[9],  &lengthSliders[10], &lengthSliders[11],
        &lengthSliders[12], &lengthSliders[13], &lengthSliders[14], &lengthSliders[15],
        &restSlider, &staccatoSlider, &legatoSlider };

    for (int j = 0; j < numColumns; ++j)
        columns[j]->setBounds (SliderColumns::sliderInColumn (upperArea, j, columnWidth, 2));
}

juce::Rectangle<int> LengthSelector::glyphCell (int column) const
{
    // For example, a column 40 wide gives a scale of 0.4 and a height of 60, so a 22 by 33 glyph
    // is drawn 40 by 60 and keeps its 2:3 shape.
    const int columnWidth = upperArea.getWidth() / numColumns;

    // The glyphs are 1.5 times as high as their cells are wide; the scale is
    // taken in single precision, which at some widths loses the last pixel.
    const float scale = (float) ((double) columnWidth / 100.0);
    const int height = (int) (scale * 150.0);

    // Cells start 10 pixels in and lie one columnWidth apart, from the top of the bottom strip.
    return { 10 + column * columnWidth, bottomStrip.getY(), columnWidth, height };
}

void LengthSelector::paint (juce::Graphics& g)
{
    // The base page is painted first, so the glyphs land on top of it.
    ZVSelector::paint (g);

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setColour (juce::Colours::white);

    for (int j = 0; j < numColumns; ++j)
    {
        const auto cell = glyphCell (j);

        // Length glyph j is the j-th 22-pixel slice of the strip image; the last three columns
        // each draw a whole image of their own.
        if (j < numLengths)
            g.drawImage (lengthGlyphs, cell.getX(), cell.getY(), cell.getWidth(), cell.getHeight(),
                         glyphWidth * j, 0, glyphWidth, glyphHeight);
        else
        {
            // Column 16 is rest, 17 staccato and 18 tenuto, the order resized gives the sliders.
            const auto& glyph = j == numLengths ? restGlyph : j == numLengths + 1 ? staccatoGlyph : tenutoGlyph;
            g.drawImage (glyph, cell.getX(), cell.getY(), cell.getWidth(), cell.getHeight(),
                         0, 0, glyph.getWidth(), glyph.getHeight());
        }
    }
}
