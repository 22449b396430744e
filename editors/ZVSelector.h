#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The common base of the probability panel's fifteen pages.

    Every page splits its area the same way: a 10-pixel margin all round
    (`innerArea`), then the lowest 15% for labels and small controls
    (`bottomStrip`) and the rest for sliders and curves (`upperArea`). The two
    splits are worked out apart, each rounding down, so the upper area usually
    reaches one pixel into the strip; pages lay out against these exact figures.
*/
class ZVSelector  : public juce::Component
{
public:
    ~ZVSelector() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Rectangle<int> getBottomStrip() const noexcept  { return bottomStrip; }
    juce::Rectangle<int> getUpperArea() const noexcept    { return upperArea; }
    juce::Rectangle<int> getInnerArea() const noexcept    { return innerArea; }

protected:
    ZVSelector();

    /** Works out the three areas from the current size; the first step of every
        page's own layout. */
    void computeAreas();

    juce::Rectangle<int> bottomStrip;
    juce::Rectangle<int> upperArea;
    juce::Rectangle<int> innerArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZVSelector)
};
