#pragma once

#include "ZVSelector.h"
#include "editor/SliderBinding.h"
#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <memory>

/** The Length page: nineteen vertical sliders in a row, the sixteen note
    lengths from demisemiquaver to semibreve, then rest, staccato and tenuto,
    with a strip of note glyphs underneath naming each column.

    The staccato slider sets "l.leg.low" and the tenuto slider, the rightmost,
    "l.leg.high": the sounding length of a note falls between the two.
*/
class LengthSelector  : public ZVSelector
{
public:
    explicit LengthSelector (juce::AudioProcessorValueTreeState& valueTreeState);
    ~LengthSelector() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int numLengths = 16;
    static constexpr int numColumns = numLengths + 3;

    /** Glyph cells in the images: one glyph is this wide and high. */
    static constexpr int glyphWidth = 22;
    static constexpr int glyphHeight = 33;

    /** The parameter id and the tooltip of length k, shortest first. */
    static const char* lengthId (int k);
    static juce::String lengthTooltip (int k);

    /** Where column j's glyph is drawn: the column's x and width, from the top of
        the bottom strip, as high as the column width allows (a glyph keeps its
        proportions by width). */
    juce::Rectangle<int> glyphCell (int column) const;

    using SliderAttachment = SliderBinding;

    juce::AudioProcessorValueTreeState& valueTreeState;
    std::array<juce::Slider, numLengths> lengthSliders;
    std::array<std::unique_ptr<SliderAttachment>, numLengths> lengthAttachments;
    juce::Slider restSlider;
    std::unique_ptr<SliderAttachment> restAttachment;
    juce::Slider legatoSlider;
    std::unique_ptr<SliderAttachment> legatoAttachment;
    juce::Slider staccatoSlider;
    std::unique_ptr<SliderAttachment> staccatoAttachment;
    juce::Image lengthGlyphs;                             // sixteen glyphs side by side
    juce::Image restGlyph, staccatoGlyph, tenutoGlyph;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LengthSelector)
};
