/*
 * Builds the Octave page: ten vertical sliders, each bound to the parameter "o." + i and labelled
 * with octaveName (i). Slider 0 is labelled -2 and slider 9 is labelled 7. resized places them in
 * equal columns from the left edge, with each label under its slider.
 */
#include "OctaveSelector.h"
#include "SliderColumns.h"

OctaveSelector::OctaveSelector (juce::AudioProcessorValueTreeState& tree)
    : valueTreeState (tree)
{
    for (int i = 0; i < numOctaves; ++i)
    {
        auto& slider = octaveSliders[(size_t) i];
        addAndMakeVisible (slider);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        // Binds slider i to "o.0" through "o.9"; the index in the id matches the array index, not
        // the octave label.
        octaveAttachments[(size_t) i] = std::make_unique<SliderAttachment> (valueTreeState, "o." + juce::String (i), slider);

        SliderColumns::setUpColumnLabel (*this, octaveLabels[(size_t) i], octaveName (i));
        slider.setTooltip ("Set the probablity of notes being in octave " + octaveName (i) + ".");
    }
}

OctaveSelector::~OctaveSelector() = default;

void OctaveSelector::resized()
{
    // Runs before the loop below, which reads upperArea and bottomStrip.
    computeAreas();

    // A twelfth of the whole width, not of the inner area.
    const int columnWidth = getWidth() / 12;

    for (int i = 0; i < numOctaves; ++i)
    {
        // For example, a width of 600 gives columns of 50 pixels, so slider 9 ends at 500 and the
        // last 100 pixels stay empty; 5 is the inset passed to the column helper.
        octaveSliders[(size_t) i].setBounds (SliderColumns::sliderInColumn (upperArea, i, columnWidth, 5));
        octaveLabels[(size_t) i].setBounds (SliderColumns::labelUnderColumn (bottomStrip, i, columnWidth));
    }
}
