/*
 * Builds the Poly page: sixteen vertical sliders bound to "p.1" through "p.16", each ranged 0 to
 * 127 in whole steps and labelled with its note count. resized splits the inner area's width
 * evenly among them, with each label under its slider.
 */
#include "PolySelector.h"
#include "SliderColumns.h"

PolySelector::PolySelector (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree)
{
    for (int i = 0; i < numVoices; ++i)
    {
        // Index i stands for i + 1 notes, and this one string serves as the parameter suffix, the
        // label and the tooltip's count.
        const juce::String notes (i + 1);
        auto& slider = polySliders[(size_t) i];
        addAndMakeVisible (slider);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setRange (0.0, 127.0, 1.0);
        polyAttachments[(size_t) i] = std::make_unique<SliderAttachment> (valueTreeState, "p." + notes, slider);

        SliderColumns::setUpColumnLabel (*this, polyLabels[(size_t) i], notes);
        slider.setTooltip ("Set the probablity of " + notes + " notes being played.");
    }
}

PolySelector::~PolySelector() = default;

void PolySelector::resized()
{
    computeAreas();

    // The columns share the inner area, not the whole width as on the Octave page; for example,
    // 490 pixels gives 30 per column and leaves 10 unused at the right.
    const int columnWidth = innerArea.getWidth() / numVoices;

    for (int i = 0; i < numVoices; ++i)
    {
        polySliders[(size_t) i].setBounds (SliderColumns::sliderInColumn (upperArea, i, columnWidth, 5));
        polyLabels[(size_t) i].setBounds (SliderColumns::labelUnderColumn (bottomStrip, i, columnWidth));
    }
}
