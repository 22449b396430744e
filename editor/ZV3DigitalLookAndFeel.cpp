/*
 * A look-and-feel on top of LookAndFeel_V3 that paints buttons, tick boxes, combo boxes, sliders
 * and tooltips flat in four palette colours, and sets the fonts it returns in one embedded
 * typeface (the Light cut on macOS, Medium elsewhere). The typeface is created once per instance
 * by getEmbeddedTypeface, and withEmbeddedTypeface moves a font's size settings onto it. The font
 * getters wrap the base class's sizes with that call, and fontFor lets other components ask for
 * the same typeface through whatever look-and-feel they have. createAlertWindow resizes a new
 * box's buttons and sets itself on the box, so message boxes draw in this style as well.
 */
#include "ZV3DigitalLookAndFeel.h"
#include "LayoutHelpers.h"

#include <ZV3Fonts.h>

namespace
{
    // Tests only the macOS bit of the operating-system type, so each macOS version value matches,
    // not one exact value.
    bool isMacOS()
    {
        return (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0;
    }

    // Colour::brighter's own default amount is 0.4 too; spelled out because the
    // hover and press shades depend on it.
    constexpr float brightenAmount = 0.4f;
}

ZV3DigitalLookAndFeel::ZV3DigitalLookAndFeel()
{
    // The drawing methods below paint straight from these four fields; the colour ids set after
    // them serve the framework's own drawing code and findColour, so changing a shade may need
    // both.
    foregroundColour = juce::Colours::white;
    midColour = juce::Colour (0xff363636);
    panelColour = juce::Colour (0xff252525);
    backgroundColour = juce::Colour (0xff1d1d1d);

    setColour (juce::ComboBox::textColourId, juce::Colours::white);
    setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    setColour (juce::Label::textColourId, foregroundColour);
    setColour (juce::PopupMenu::backgroundColourId, backgroundColour);
    setColour (juce::PopupMenu::textColourId, juce::Colours::white);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, midColour);
    setColour (juce::ScrollBar::backgroundColourId, panelColour);
    setColour (juce::ScrollBar::thumbColourId, midColour);
    setColour (juce::ScrollBar::trackColourId, panelColour);
    setColour (juce::ListBox::backgroundColourId, panelColour);
    setColour (juce::TextEditor::backgroundColourId, backgroundColour);
    setColour (juce::TextEditor::textColourId, foregroundColour);
    setColour (juce::TextEditor::outlineColourId, foregroundColour);
    setColour (juce::TextEditor::focusedOutlineColourId, foregroundColour);
    // Selected text is drawn inverted: dark text on a white highlight.
    setColour (juce::TextEditor::highlightedTextColourId, backgroundColour);
    setColour (juce::TextEditor::highlightColourId, foregroundColour);
    setColour (juce::CaretComponent::caretColourId, foregroundColour);

    // Typefaces cached before this instance existed would bypass getTypefaceForFont.
    juce::Typeface::clearTypefaceCache();
}

ZV3DigitalLookAndFeel::~ZV3DigitalLookAndFeel() = default;

juce::String ZV3DigitalLookAndFeel::getTypefaceName()
{
    // Must name the same cut that createEmbeddedTypeface loads for the platform, or the name and
    // the glyphs disagree.
    return isMacOS() ? "League Spartan Light" : "League Spartan Medium";
}

juce::Typeface::Ptr ZV3DigitalLookAndFeel::createEmbeddedTypeface()
{
    if (isMacOS())
        return juce::Typeface::createSystemTypefaceFor (ZV3Fonts::LeagueSpartanLight_otf,
                                                       (size_t) ZV3Fonts::LeagueSpartanLight_otfSize);

    // Every platform other than macOS gets the Medium cut.
    return juce::Typeface::createSystemTypefaceFor (ZV3Fonts::LeagueSpartanMedium_otf,
                                                   (size_t) ZV3Fonts::LeagueSpartanMedium_otfSize);
}

juce::Typeface::Ptr ZV3DigitalLookAndFeel::getEmbeddedTypeface()
{
    // Made on first use: most instances only lend their palette to a paint call.
    std::call_once (typefaceMade, [this] { typeface = createEmbeddedTypeface(); });
    // Each later call returns the typeface made by the first one.
    return typeface;
}

juce::Font ZV3DigitalLookAndFeel::withEmbeddedTypeface (const juce::Font& font)
{
    // A font made from a typeface keeps it; a plain font would get its typeface
    // from the framework's cache, which asks the process's default look-and-feel.
    auto result = juce::Font (getEmbeddedTypeface()).withHeight (font.getHeight())
                                                    .withHorizontalScale (font.getHorizontalScale())
                                                    .withExtraKerningFactor (font.getExtraKerningFactor());
    // Underline is copied by hand as it has no with... form here; other style flags of the
    // incoming font are not carried over, so the result is always drawn in the embedded face's own
    // weight.
    result.setUnderline (font.isUnderlined());
    return result;
}

juce::Font ZV3DigitalLookAndFeel::fontFor (const juce::Component& component, const juce::Font& font)
{
    // Only a component whose effective look-and-feel is this class (its own or one inherited from
    // a parent) gets the embedded typeface; any other gets its font back unchanged.
    if (auto* style = dynamic_cast<ZV3DigitalLookAndFeel*> (&component.getLookAndFeel()))
        return style->withEmbeddedTypeface (font);

    return font;
}

juce::Font ZV3DigitalLookAndFeel::fontFor (const juce::Component* component, const juce::Font& font)
{
    // A null component also returns the font unchanged, so callers with no component at hand need
    // no check of their own.
    return component != nullptr ? fontFor (*component, font) : font;
}

juce::Typeface::Ptr ZV3DigitalLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // The requested font's name and style are ignored: any plain font that is resolved through
    // this look-and-feel comes out in the embedded face.
    return getEmbeddedTypeface();
}

//==============================================================================
// The framework's own sizes, in our typeface.
juce::Font ZV3DigitalLookAndFeel::getLabelFont (juce::Label& label)
{
    // Each getter keeps the height the base class picks and changes only the typeface.
    return withEmbeddedTypeface (LookAndFeel_V3::getLabelFont (label));
}

juce::Font ZV3DigitalLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return withEmbeddedTypeface (LookAndFeel_V3::getComboBoxFont (box));
}

juce::Font ZV3DigitalLookAndFeel::getPopupMenuFont()
{
    return withEmbeddedTypeface (LookAndFeel_V3::getPopupMenuFont());
}

juce::Font ZV3DigitalLookAndFeel::getSliderPopupFont (juce::Slider& slider)
{
    return withEmbeddedTypeface (LookAndFeel_V3::getSliderPopupFont (slider));
}

juce::Font ZV3DigitalLookAndFeel::getAlertWindowTitleFont()
{
    return withEmbeddedTypeface (LookAndFeel_V3::getAlertWindowTitleFont());
}

juce::Font ZV3DigitalLookAndFeel::getAlertWindowMessageFont()
{
    return withEmbeddedTypeface (LookAndFeel_V3::getAlertWindowMessageFont());
}

juce::Font ZV3DigitalLookAndFeel::getAlertWindowFont()
{
    return withEmbeddedTypeface (LookAndFeel_V3::getAlertWindowFont());
}

juce::AlertWindow* ZV3DigitalLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                            const juce::String& button1, const juce::String& button2,
                                                            const juce::String& button3, juce::MessageBoxIconType iconType,
                                                            int numButtons, juce::Component* associatedComponent)
{
    // The base class builds the box, including its buttons, before this class has had any say over
    // their size.
    auto* box = LookAndFeel_V3::createAlertWindow (title, message, button1, button2, button3,
                                                   iconType, numButtons, associatedComponent);

    // A message box is made as a window of its own (UserPrompts then draws it
    // inside the plug-in's window), which would draw with the process's
    // default look-and-feel. Its buttons were sized by that one: sized again by
    // this one, before the box lays itself out for the look-and-feel set on it.
    juce::Array<juce::TextButton*> buttons;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button);

    // The widths are measured with this look-and-feel's button font, and widths[i] belongs to
    // buttons[i] in child order.
    const auto widths = getWidthsForTextButtons (*box, buttons);
    for (int i = 0; i < buttons.size(); ++i)
        buttons.getUnchecked (i)->setSize (widths[i], getAlertWindowButtonHeight());

    // Setting this look-and-feel on the box makes it lay itself out again with the resized
    // buttons.
    box->setLookAndFeel (this);
    return box;
}

//==============================================================================
void ZV3DigitalLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                  bool shouldDrawButtonAsHighlighted, bool)
{
    juce::Colour colour;

    // Shade choice: a disabled button uses the mid grey, a hovered one a brighter foreground, and
    // any other the plain foreground.
    if (! button.isEnabled())
        colour = midColour;
    else if (shouldDrawButtonAsHighlighted)
        colour = foregroundColour.withMultipliedBrightness (1.5f);
    else
        colour = foregroundColour;

    g.fillAll (backgroundColour);

    // A button that is on is filled solid; one that is off gets only a 2-pixel outline over the
    // background.
    if (button.getToggleState())
    {
        g.setColour (colour);
        g.fillRect (0, 0, button.getWidth(), button.getHeight());
    }
    else
    {
        LayoutHelpers::drawRectOutline (g, button.getLocalBounds(), colour, 2);
    }

    g.setColour (backgroundColour);
}

juce::Font ZV3DigitalLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text is 60% of the button's height, capped at 20: a 24-pixel button gets 14.4, and a
    // 40-pixel one gets 20.
    return withEmbeddedTypeface (juce::Font (juce::jmin (20.0f, 0.6f * (float) buttonHeight)));
}

void ZV3DigitalLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                            bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto font = getTextButtonFont (button, button.getHeight());
    // The vertical indent is 30% of the height, rounded, but never more than 4: a 10-pixel button
    // gets 3, and any button from 12 pixels up gets 4.
    const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));

    // A button with room for two lines keeps the framework's text, which wraps.
    if ((float) (button.getHeight() - 2 * yIndent) >= 2.0f * font.getHeight())
    {
        // For example, a 60-pixel button has font 20 and indent 4, and since 52 is at least 40 it
        // is handed to the framework; a 34-pixel one (52 > 26) is drawn below.
        LookAndFeel_V3::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    // On one line the framework squeezes text that does not fit its indents:
    // with our typeface "Save As" came out narrower than "Save" beside it. The
    // text keeps its proportions instead, inside the 2-pixel outline, and is set
    // smaller only when it does not fit there.
    constexpr int sideMargin = 4;
    const auto text = button.getButtonText();
    // The room left for text is the width less 4 pixels on each side.
    const auto room = (float) (button.getWidth() - 2 * sideMargin);
    const auto needed = font.getStringWidthFloat (text);

    // A button 8 pixels wide or less has no room, so its text is not drawn at all rather than
    // scaled to zero or less.
    if (room <= 0.0f)
        return;
    if (needed > room)
        font.setHeight (font.getHeight() * room / needed);

    g.setFont (font);
    // The on or off text colour is chosen by toggle state, with half alpha when the button is
    // disabled.
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                       .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // No ellipsis is needed, as the text was already scaled to fit.
    g.drawText (text, button.getLocalBounds().reduced (sideMargin, yIndent), juce::Justification::centred, false);
}

void ZV3DigitalLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The font is 75% of the height, capped at 15, and the tick area is 1.1 times that: a 16-pixel
    // button gets 12 and 13.2.
    const auto fontSize = juce::jmin (15.0f, 0.75f * (float) button.getHeight());
    const auto tickWidth = 1.1f * fontSize;

    // The tick area starts 4 pixels in from the left and is centred vertically.
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(),
                 shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (withEmbeddedTypeface (juce::Font (fontSize)));

    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The label starts 5 pixels past the tick area's width, clear of the tick square, which ends
    // near 4 + 0.7 × tickWidth.
    const int textX = (int) tickWidth + 5;
    g.drawFittedText (button.getButtonText(), textX, 0, button.getWidth() - (int) tickWidth - 7, button.getHeight(),
                      juce::Justification::centredLeft, 10);
}

void ZV3DigitalLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                         bool ticked, bool, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    g.fillAll (backgroundColour);

    // Hover and press share one brighter shade.
    g.setColour (shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? foregroundColour.brighter (brightenAmount)
                                                                         : foregroundColour);

    // The square is 70% of the given width, left-aligned at x and centred in the given height; it
    // is filled when ticked and drawn as a 1-pixel outline when not.
    const auto size = 0.7f * w;
    const juce::Rectangle<float> box (x, y + (h - size) * 0.5f, size, size);

    if (ticked)
        g.fillRect (box);
    else
        g.drawRect (box, 1.0f);
}

void ZV3DigitalLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int, int, juce::TextEditor&)
{
    g.fillAll (backgroundColour);
}

void ZV3DigitalLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                          int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&)
{
    g.fillAll (backgroundColour);
    g.setColour (foregroundColour);
    // A 2-pixel outline around the whole box, matching the buttons' outline.
    g.drawRect (0, 0, width, height, 2);

    const auto bx = (float) buttonX, by = (float) buttonY, bw = (float) buttonW, bh = (float) buttonH;
    juce::Path arrow;
    // A downward triangle inside the arrow area: apex at half width and 65% down, base at 45% from
    // 30% to 70% across; a 20×20 area gives (10,13), (14,9), (6,9).
    arrow.addTriangle (bx + 0.5f * bw, by + 0.65f * bh,
                       bx + 0.7f * bw, by + 0.45f * bh,
                       bx + 0.3f * bw, by + 0.45f * bh);
    g.fillPath (arrow);
}

void ZV3DigitalLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int, int, int, float, float, float,
                                              const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    g.fillAll (midColour);
    g.setColour (foregroundColour);

    // The position arguments are ignored, and the filled length is computed from the slider's
    // value instead.
    const auto proportion = slider.valueToProportionOfLength (slider.getValue());

    if (style == juce::Slider::LinearVertical)
    {
        // A vertical slider fills from the bottom up: a proportion of 0.25 on a 100-pixel height
        // is a 25-pixel bar starting at y 75. A horizontal one fills from the left edge.
        const auto length = (int) (proportion * slider.getHeight());
        g.fillRect (x, slider.getHeight() - length, slider.getWidth(), length);
    }
    else
    {
        const auto length = (int) (proportion * slider.getWidth());
        g.fillRect (0, 0, length, slider.getHeight());
    }
}

void ZV3DigitalLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                              float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                              juce::Slider& slider)
{
    // The radius is half the smaller side less 2, so the 2-pixel stroke stays inside: a 50×40 area
    // gives 18.
    const auto radius = (float) (juce::jmin (width / 2, height / 2) - 2);
    const auto centreX = (float) (x + width / 2);
    const auto centreY = (float) (y + height / 2);
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const bool hovering = slider.isMouseOverOrDragging() && slider.isEnabled();

    juce::Path track;
    track.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);

    juce::Path value;
    value.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    // The line back to the centre turns the value arc into a pointer from the arc's end to the
    // middle.
    value.lineTo (centreX, centreY);

    const juce::PathStrokeType stroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    g.fillAll (backgroundColour);
    g.setColour (midColour);
    g.strokePath (track, stroke);

    // A disabled slider keeps the track's colour for its value path.
    if (slider.isEnabled())
        g.setColour (hovering ? foregroundColour.brighter (brightenAmount) : foregroundColour);

    g.strokePath (value, stroke);
}

juce::Slider::SliderLayout ZV3DigitalLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    const auto position = slider.getTextBoxPosition();
    const bool sideways = position == juce::Slider::TextBoxLeft || position == juce::Slider::TextBoxRight;
    // A text box beside the slider leaves at least 30 pixels of width for it, and one above or
    // below leaves at least 15 pixels of height.
    const int minX = sideways ? 30 : 0;
    const int minY = sideways ? 0 : 15;

    const auto bounds = slider.getLocalBounds();
    const int W = bounds.getWidth(), H = bounds.getHeight();
    // For example, a 100-pixel-wide slider asking for an 80-pixel box on the left gets 70, which
    // leaves 30 for the slider.
    const int w = juce::jmax (0, juce::jmin (slider.getTextBoxWidth(), W - minX));
    const int h = juce::jmax (0, juce::jmin (slider.getTextBoxHeight(), H - minY));
    const bool bar = slider.isBar();

    juce::Slider::SliderLayout layout;

    if (position != juce::Slider::NoTextBox)
    {
        if (bar)
        {
            // A bar slider shows its text over the whole component rather than beside it.
            layout.textBoxBounds = bounds;
        }
        else
        {
            const int tx = position == juce::Slider::TextBoxLeft ? 0
                         : position == juce::Slider::TextBoxRight ? W - w
                         : (W - w) / 2;
            const int ty = position == juce::Slider::TextBoxAbove ? 0
                         : position == juce::Slider::TextBoxBelow ? H - h
                         : (H - h) / 2;
            layout.textBoxBounds = { tx, ty, w, h };
        }
    }

    if (bar)
    {
        // The bar is inset by 1 pixel on each side, and never given a negative size.
        layout.sliderBounds = { 1, 1, juce::jmax (0, W - 2), juce::jmax (0, H - 2) };
    }
    else
    {
        layout.sliderBounds = bounds;

        switch (position)
        {
            case juce::Slider::TextBoxLeft:   layout.sliderBounds.removeFromLeft (juce::jmin (w, W)); break;
            case juce::Slider::TextBoxRight:  layout.sliderBounds.removeFromRight (juce::jmin (w, W)); break;
            case juce::Slider::TextBoxAbove:  layout.sliderBounds.removeFromTop (juce::jmin (h, H)); break;
            case juce::Slider::TextBoxBelow:  layout.sliderBounds.removeFromBottom (juce::jmin (h, H)); break;
            case juce::Slider::NoTextBox:
            default: break;
        }
    }

    return layout;
}

juce::Rectangle<int> ZV3DigitalLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                              juce::Rectangle<int> parentArea)
{
    // The bounds are measured with the same default-sized font that drawTooltip uses, so the size
    // matches what is drawn; the colour does not affect the layout.
    const auto layout = LayoutHelpers::layoutTooltipText (tipText, juce::Colours::black, withEmbeddedTypeface ({}));
    // The text gets 7 pixels of padding on each side and 3 above and below.
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 6.0f);

    const int px = parentArea.getX(), py = parentArea.getY();
    const int pw = parentArea.getWidth(), ph = parentArea.getHeight();

    // The tip goes below and to the right of the pointer unless the pointer is in the right or
    // bottom half of the area, where it flips to the other side. In a 1000×800 area, a pointer at
    // (900,100) with a 120×30 tip gives x 768 and y 106.
    const int x = screenPos.x > px + pw / 2 ? screenPos.x - (w + 12) : screenPos.x + 24;
    const int y = screenPos.y > py + ph / 2 ? screenPos.y - (h + 6) : screenPos.y + 6;

    const int width = juce::jmin (w, pw);
    const int height = juce::jmin (h, ph);

    // The position is then clamped so the tip, shrunk to the area if larger, lies entirely inside
    // it.
    return { juce::jlimit (px, px + pw - width, x),
             juce::jlimit (py, py + ph - height, y),
             width, height };
}

void ZV3DigitalLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.fillAll (backgroundColour);
    // The text is laid out again here in white on the dark background, filling the bounds that
    // getTooltipBounds sized.
    LayoutHelpers::layoutTooltipText (text, juce::Colours::white, withEmbeddedTypeface ({}))
        .draw (g, juce::Rectangle<float> ((float) width, (float) height));
}
