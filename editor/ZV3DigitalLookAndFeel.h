#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <mutex>

/** The flat dark style of the whole plug-in window.

    Four colour members make the palette; the window keeps several instances and
    changes `foregroundColour` in three of them to mark its sections. Every font is
    the typeface compiled into the program (League Spartan), whatever name a
    component asks for. Components that need the palette in their own painting may
    build a temporary instance just to read the members.

    The window sets its instances on itself and its components and never makes
    one the process's default look-and-feel, which the host and the other
    instances' windows share. So plain fonts do not come out in our typeface by
    themselves: every font this class hands out (labels, buttons, menus, message
    boxes, tooltips) is made from the instance's own typeface and carries it, and
    components that draw text themselves take their fonts from fontFor().

    Building an instance clears the framework's typeface cache, so it belongs on the
    message thread.
*/
class ZV3DigitalLookAndFeel  : public juce::LookAndFeel_V3
{
public:
    ZV3DigitalLookAndFeel();
    ~ZV3DigitalLookAndFeel() override;

    // Text, outlines, ticks, slider bars and arrows; the section accent.
    juce::Colour foregroundColour;
    // Menu highlight, scroll-bar thumb, slider backgrounds and tracks, disabled outlines.
    juce::Colour midColour;
    // Scroll-bar and list-box backgrounds.
    juce::Colour panelColour;
    // Backgrounds of buttons, editors, menus, combo boxes, tick boxes, knobs, tooltips.
    juce::Colour backgroundColour;

    /** The name of the embedded typeface that this system's fonts resolve to. */
    static juce::String getTypefaceName();

    /** A new typeface from the embedded font data: the light weight on macOS, the
        medium weight everywhere else. */
    static juce::Typeface::Ptr createEmbeddedTypeface();

    /** This instance's typeface: made from the embedded font data when first asked
        for, and kept while the instance lives. */
    juce::Typeface::Ptr getEmbeddedTypeface();

    /** `font` set in this instance's typeface: its height, horizontal scale,
        kerning and underline kept, its name and style ignored. */
    juce::Font withEmbeddedTypeface (const juce::Font& font);

    /** `font` as `component` should draw it: in the typeface of the look-and-feel
        the component draws with when that is one of these, else unchanged. */
    static juce::Font fontFor (const juce::Component& component, const juce::Font& font);

    /** The same for a component that may be missing: then `font` unchanged. */
    static juce::Font fontFor (const juce::Component* component, const juce::Font& font);

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    juce::Font getLabelFont (juce::Label&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Font getPopupMenuFont() override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColourToUse,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled,
                      bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    std::once_flag typefaceMade;
    juce::Typeface::Ptr typeface;   // set once, through typefaceMade

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZV3DigitalLookAndFeel)
};
