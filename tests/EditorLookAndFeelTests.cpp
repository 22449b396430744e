// The window's look-and-feel: palette, embedded typeface and its own drawing,
// checked on pixels painted into images (no display needed).

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "editor/LayoutHelpers.h"
#include "editor/UserPrompts.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "Palette.h"
#include "ScriptedPrompts.h"
#include "Snapshots.h"

namespace
{
    using namespace Palette;

    /** Makes `lf` the default look-and-feel for the life of the object. */
    struct ScopedDefaultLookAndFeel
    {
        // Setting nullptr in the destructor hands the default back to the framework's own
        // look-and-feel. The look-and-feel passed in must outlive this object; each test declares
        // it first, so it is destroyed last.
        explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& lf)  { juce::LookAndFeel::setDefaultLookAndFeel (&lf); }
        ~ScopedDefaultLookAndFeel()                                { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
    };

    // Counts pixels anywhere in the image that lie within the tolerance of the colour; a tolerance
    // of 0 counts exact matches only.
    int countPixels (const juce::Image& image, juce::Colour colour, int tolerance)
    {
        return Snapshots::countNear (image, image.getBounds(), colour, tolerance);
    }

    // The ARGB image starts fully transparent, so anything draw leaves untouched has alpha 0. The
    // ink search in the button-text test relies on this.
    template <typename Draw>
    juce::Image paintInto (int w, int h, Draw draw)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }
}

// The four public colour fields hold the palette's constants, and every colour id in the table
// resolves to one of them.
TEST (EditorLookAndFeel, PaletteAndColourTable)
{
    ZV3DigitalLookAndFeel lf;

    EXPECT_EQ (lf.foregroundColour, white);
    EXPECT_EQ (lf.midColour, mid);
    EXPECT_EQ (lf.panelColour, panel);
    EXPECT_EQ (lf.backgroundColour, background);

    const std::pair<int, juce::Colour> table[] =
    {
        { juce::ComboBox::textColourId, white },             { juce::TextButton::textColourOnId, white },
        { juce::TextButton::textColourOffId, white },        { juce::ToggleButton::textColourId, white },
        { juce::Label::textColourId, white },                { juce::PopupMenu::backgroundColourId, background },
        { juce::PopupMenu::textColourId, white },            { juce::PopupMenu::highlightedBackgroundColourId, mid },
        { juce::ScrollBar::backgroundColourId, panel },      { juce::ScrollBar::thumbColourId, mid },
        { juce::ScrollBar::trackColourId, panel },           { juce::ListBox::backgroundColourId, panel },
        { juce::TextEditor::backgroundColourId, background },{ juce::TextEditor::textColourId, white },
        { juce::TextEditor::outlineColourId, white },        { juce::TextEditor::focusedOutlineColourId, white },
        { juce::TextEditor::highlightedTextColourId, background }, { juce::TextEditor::highlightColourId, white },
        { juce::CaretComponent::caretColourId, white },
    };

    // On failure the id is printed in hex, since the ids are large integers.
    for (auto& [id, colour] : table)
        EXPECT_EQ (lf.findColour (id), colour) << juce::String::toHexString (id);
}

TEST (EditorLookAndFeel, EveryFontResolvesToTheEmbeddedLeagueSpartan)
{
    ZV3DigitalLookAndFeel lf;

    // Both a real family name, a name that is not available and the empty name resolve to the
    // embedded typeface. A bold request still comes back as the medium style.
    for (auto* name : { "Arial", "Futura PT Light", "" })
    {
        auto typeface = lf.getTypefaceForFont (juce::Font (name, 14.0f, juce::Font::bold));
        ASSERT_NE (typeface, nullptr) << name;
        EXPECT_EQ (typeface->getName(), "League Spartan") << name;
        EXPECT_EQ (typeface->getStyle(), "Medium") << name;   // not macOS: always the medium weight
    }

    EXPECT_EQ (ZV3DigitalLookAndFeel::getTypefaceName(), "League Spartan Medium");

    // Through the framework's cache, as every label and button gets its font.
    ScopedDefaultLookAndFeel scoped (lf);
    // Clearing the cache makes the framework build the typeface again while this look-and-feel is
    // the default. Without it, a typeface cached under an earlier default could be returned.
    juce::Typeface::clearTypefaceCache();
    EXPECT_EQ (juce::Font (18.0f).getTypefacePtr()->getName(), "League Spartan");

    // The glyphs really come from the embedded data: a text has a width.
    EXPECT_GT (juce::Font (18.0f).getStringWidthFloat ("Zelvanto 3"), 40.0f);
}

TEST (EditorLookAndFeel, ButtonBackgroundFollowsEnablementToggleAndHover)
{
    // A half-bright accent leaves room for the 1.5 brightness multiplier of the hovered case to
    // show as a different colour.
    const juce::Colour accent (0xff804000);   // half brightness, so hovering shows

    // edge is the colour expected at the outline samples, (1, 15) and (58, 28); centre is expected
    // at (30, 15). Each is compared within a tolerance of 3.
    struct Case { const char* name; bool enabled, on, highlighted; juce::Colour edge, centre; };
    const Case cases[] =
    {
        { "disabled, off: mid outline on background",  false, false, false, mid, background },
        { "disabled, on: solid mid",                   false, true,  false, mid, mid },
        { "enabled, on: solid accent",                 true,  true,  false, accent, accent },
        { "enabled, off: accent outline",              true,  false, false, accent, background },
        { "hovered, off: brighter outline",            true,  false, true,  accent.withMultipliedBrightness (1.5f), background },
    };

    for (auto& c : cases)
    {
        // Each case gets its own look-and-feel and button, so nothing set for one case carries
        // into the next.
        ZV3DigitalLookAndFeel lf;
        lf.foregroundColour = accent;

        juce::TextButton button;
        button.setSize (60, 30);
        button.setEnabled (c.enabled);
        button.setToggleState (c.on, juce::dontSendNotification);

        // The background colour argument is red, and no case expects red, so the drawing takes its
        // colours from the look-and-feel and the button's state only.
        const auto image = paintInto (60, 30, [&] (juce::Graphics& g)
                                      { lf.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, false); });

        EXPECT_TRUE (Snapshots::near (image.getPixelAt (1, 15), c.edge, 3)) << c.name << " edge " << image.getPixelAt (1, 15).toString();
        EXPECT_TRUE (Snapshots::near (image.getPixelAt (58, 28), c.edge, 3)) << c.name;
        EXPECT_TRUE (Snapshots::near (image.getPixelAt (30, 15), c.centre, 3)) << c.name << " centre " << image.getPixelAt (30, 15).toString();
    }

    // White keeps full brightness when hovered: a toggled-on button stays white.
    ZV3DigitalLookAndFeel lf;
    juce::TextButton button;
    button.setSize (60, 30);
    button.setToggleState (true, juce::dontSendNotification);
    // Here the foreground stays white and the button is both hovered and pressed. The centre must
    // still be exact white, because brightening white cannot go above full.
    const auto image = paintInto (60, 30, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, {}, true, true); });
    EXPECT_EQ (image.getPixelAt (30, 15), white);
}

TEST (EditorLookAndFeel, TextButtonFontIsSixTenthsOfTheHeightUpTo20)
{
    ZV3DigitalLookAndFeel lf;
    juce::TextButton button;
    // 0.6 x 22 = 13.2. For 50, 0.6 x 50 = 30, which is capped at 20.
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 22).getHeight(), 13.2f);
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (button, 50).getHeight(), 20.0f);
}

TEST (EditorLookAndFeel, TickBoxIsSeventyPercentSquareOnADarkenedComponent)
{
    // The host component is 40 x 20. The tick box is drawn in the 16 x 16 box at (4, 2), with the
    // ticked flag first and the enabled flag second.
    ZV3DigitalLookAndFeel lf;
    juce::Component host;
    host.setSize (40, 20);

    // x 4, y 2, 16 x 16: the square is 11.2 wide at (4, 4.4).
    const auto ticked = paintInto (40, 20, [&] (juce::Graphics& g) { lf.drawTickBox (g, host, 4, 2, 16, 16, true, true, false, false); });
    // Inside the square, which runs from x 4 to about 15.2 and from y 4.4 to about 15.6.
    EXPECT_EQ (ticked.getPixelAt (9, 10), white);
    EXPECT_EQ (ticked.getPixelAt (35, 10), background);   // the whole component, not only the box
    EXPECT_EQ (ticked.getPixelAt (16, 10), background);   // right of the 70 % square

    // Unticked, only the outline is drawn: the centre stays background and the left edge at x 4 is
    // white.
    const auto empty = paintInto (40, 20, [&] (juce::Graphics& g) { lf.drawTickBox (g, host, 4, 2, 16, 16, false, true, false, false); });
    EXPECT_EQ (empty.getPixelAt (9, 10), background);
    EXPECT_EQ (empty.getPixelAt (4, 10), white);
}

TEST (EditorLookAndFeel, LinearSliderBarGrowsFromTheBottomOrTheLeft)
{
    ZV3DigitalLookAndFeel lf;

    // foregroundPixels is the exact number of white pixels expected on a 20 x 50 slider. Half of a
    // vertical slider fills 25 rows of 20; a quarter of a horizontal one fills 5 columns of 50
    // rows.
    struct Case { juce::Slider::SliderStyle style; double value; int foregroundPixels; };
    const Case cases[] =
    {
        { juce::Slider::LinearVertical, 0.0, 0 },
        { juce::Slider::LinearVertical, 1.0, 20 * 50 },
        { juce::Slider::LinearVertical, 0.5, 20 * 25 },
        { juce::Slider::LinearHorizontal, 0.25, 5 * 50 },
    };

    for (auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lf);
        slider.setRange (0.0, 1.0);
        slider.setValue (c.value, juce::dontSendNotification);
        slider.setSize (20, 50);

        // A snapshot renders the slider through its own look-and-feel, with all its layout,
        // instead of calling the drawing method directly.
        const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
        EXPECT_EQ (countPixels (image, white, 0), c.foregroundPixels) << c.value;
        // With a tolerance of 0 on both counts, every pixel must be exactly white or exactly the
        // mid colour. This leaves no room for blended edges or a thumb.
        EXPECT_EQ (countPixels (image, mid, 0) + c.foregroundPixels, 20 * 50) << c.value;
        slider.setLookAndFeel (nullptr);
    }
}

TEST (EditorLookAndFeel, DisabledRotarySliderDrawsItsValueInMidColour)
{
    ZV3DigitalLookAndFeel lf;

    for (bool enabled : { true, false })
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&lf);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.8, juce::dontSendNotification);
        slider.setEnabled (enabled);
        slider.setSize (40, 40);

        const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
        // A tolerance of 40 lets antialiased arc pixels count as white. More than 20 such pixels
        // must appear only when the slider is enabled.
        EXPECT_EQ (countPixels (image, white, 40) > 20, enabled);
        // The mid-coloured pixels appear in both states.
        EXPECT_GT (countPixels (image, mid, 2), 20);
        // The corner pixel (1, 1) must be the background colour.
        EXPECT_EQ (image.getPixelAt (1, 1), background);
        slider.setLookAndFeel (nullptr);
    }
}

TEST (EditorLookAndFeel, SliderLayoutKeepsRoomAndNeverIndentsForAThumb)
{
    ZV3DigitalLookAndFeel lf;

    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        juce::Slider::TextEntryBoxPosition position;
        int boxW, boxH;
        juce::Rectangle<int> text, slider;
    };

    // The slider is 100 x 40. Box left: a requested width of 200 is capped at 70, which is W - 30,
    // and the box is centred vertically at y 10. Box below: the 50 wide box is centred at x 25
    // under a 20 high slider. Box above: a requested height of 60 is capped at 25, which is H -
    // 15, leaving 15 for the slider. A bar puts the text over the whole area and the bar 1 pixel
    // inside it. In every case the slider bounds end flush with the text box or the component,
    // with no inset for a thumb.
    const Case cases[] =
    {
        { "box left, wider than W - 30", juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft, 200, 20, { 0, 10, 70, 20 }, { 70, 0, 30, 40 } },
        { "box right",  juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight, 40, 20, { 60, 10, 40, 20 }, { 0, 0, 60, 40 } },
        { "box below",  juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow, 50, 20, { 25, 20, 50, 20 }, { 0, 0, 100, 20 } },
        { "box above, taller than H - 15", juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxAbove, 50, 60, { 25, 0, 50, 25 }, { 0, 25, 100, 15 } },
        { "bar: text over everything", juce::Slider::LinearBar, juce::Slider::TextBoxBelow, 50, 20, { 0, 0, 100, 40 }, { 1, 1, 98, 38 } },
        { "no box",     juce::Slider::LinearVertical, juce::Slider::NoTextBox, 50, 20, {}, { 0, 0, 100, 40 } },
    };

    for (auto& c : cases)
    {
        juce::Slider slider (c.style, c.position);
        slider.setTextBoxStyle (c.position, false, c.boxW, c.boxH);
        slider.setSize (100, 40);

        const auto layout = lf.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, c.text) << c.name << ": " << layout.textBoxBounds.toString();
        EXPECT_EQ (layout.sliderBounds, c.slider) << c.name << ": " << layout.sliderBounds.toString();
    }
}

TEST (EditorLookAndFeel, TooltipOpensAwayFromTheFarHalvesAndIsCutToTheArea)
{
    ZV3DigitalLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 1000, 800);

    // In the top-left halves of the area, the tooltip opens 24 to the right of the point and 6
    // below it.
    const auto near = lf.getTooltipBounds ("Tip", { 100, 100 }, area);
    EXPECT_EQ (near.getX(), 124);
    EXPECT_EQ (near.getY(), 106);

    // In the far halves, it ends 12 left of the point and 6 above it.
    const auto far = lf.getTooltipBounds ("Tip", { 900, 700 }, area);
    EXPECT_EQ (far.getRight(), 900 - 12);
    EXPECT_EQ (far.getBottom(), 700 - 6);

    juce::String longText;
    for (int i = 0; i < 80; ++i)
        longText << "long words ";
    const juce::Rectangle<int> small (10, 20, 100, 30);
    // Text far too long for the small area gives bounds equal to the whole area.
    const auto cut = lf.getTooltipBounds (longText, { 50, 30 }, small);
    EXPECT_EQ (cut, small);
}

TEST (EditorLookAndFeel, TooltipIsDrawnOnTheBackgroundWithoutOutline)
{
    ZV3DigitalLookAndFeel lf;
    // Both corners must be the background colour, so no outline is drawn. White text pixels must
    // appear within a tolerance of 30.
    const auto image = paintInto (120, 30, [&] (juce::Graphics& g) { lf.drawTooltip (g, "Tip text", 120, 30); });
    EXPECT_EQ (image.getPixelAt (0, 0), background);
    EXPECT_EQ (image.getPixelAt (119, 29), background);
    EXPECT_GT (countPixels (image, white, 30), 5);
}

TEST (EditorLookAndFeel, ComboBoxIsOutlinedWithADownArrow)
{
    ZV3DigitalLookAndFeel lf;
    juce::ComboBox box;
    box.setSize (100, 24);

    // The arguments are width 100, height 24, not pressed, and the arrow button at x 76, y 0, 24 x
    // 24. The samples at (0, 12) and (50, 1) fall on the outline, and (50, 12) falls in the
    // interior.
    const auto image = paintInto (100, 24, [&] (juce::Graphics& g) { lf.drawComboBox (g, 100, 24, false, 76, 0, 24, 24, box); });
    EXPECT_EQ (image.getPixelAt (0, 12), white);
    EXPECT_EQ (image.getPixelAt (50, 1), white);
    EXPECT_EQ (image.getPixelAt (50, 12), background);
    EXPECT_EQ (image.getPixelAt (88, 12), white);       // inside the arrow (76 + 12, 0.5 of the height)
    EXPECT_EQ (image.getPixelAt (88, 18), background);  // below its tip
}

TEST (EditorLookAndFeel, ButtonTextKeepsItsProportionsInALowNarrowButton)
{
    // The top bar's two 50 x 22 save buttons: the framework squeezed "Save As"
    // sideways to fit its indents, so it looked narrower than "Save".
    ZV3DigitalLookAndFeel lf;
    const ScopedDefaultLookAndFeel asDefault (lf);

    // Paints only the button's text and returns the bounding box of every pixel whose alpha is
    // above 128. This works only because paintInto starts from a transparent image.
    const auto inkOf = [&lf] (const juce::String& text)
    {
        juce::TextButton button (text);
        button.setLookAndFeel (&lf);
        button.setBounds (0, 0, 50, 22);
        const auto image = paintInto (50, 22, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
        button.setLookAndFeel (nullptr);

        juce::Rectangle<int> ink;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 128)
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        return ink;
    };

    const auto save = inkOf ("Save"), saveAs = inkOf ("Save As");
    ASSERT_FALSE (save.isEmpty());
    ASSERT_FALSE (saveAs.isEmpty());

    // Inside the 2-pixel outline.
    EXPECT_GE (saveAs.getX(), 2);
    // The right edge must not pass 48, which is the button's 50 width minus the 2-pixel outline.
    EXPECT_LE (saveAs.getRight(), 48);

    // The width-to-height ratio of the ink follows the typeface's own widths:
    // set smaller is fine, squeezed is not.
    const juce::Font font (13.2f);
    // 13.2 is the button font height for a 22-high button, 0.6 x 22. If "Save As" were squeezed
    // sideways, its ink's width-to-height ratio would fall short of this natural width ratio by
    // more than the 12 % allowed.
    const auto expectedRatio = font.getStringWidthFloat ("Save As") / font.getStringWidthFloat ("Save");
    const auto shapeRatio = ((float) saveAs.getWidth() / (float) saveAs.getHeight())
                          / ((float) save.getWidth() / (float) save.getHeight());
    EXPECT_NEAR (shapeRatio, expectedRatio, 0.12f * expectedRatio)
        << "Save ink " << save.toString() << ", Save As ink " << saveAs.toString();
}

//==============================================================================
// The window never makes its look-and-feel the process's default: what it
// shows takes its style and typeface from the look-and-feel set on it.

TEST (EditorLookAndFeel, EveryFontItHandsOutCarriesItsOwnTypeface)
{
    // The default look-and-feel must not be this class. Otherwise the fonts below could pick up
    // the embedded typeface through the framework's fallback and not through the getters.
    ASSERT_EQ (dynamic_cast<ZV3DigitalLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    ZV3DigitalLookAndFeel lf;
    juce::Typeface::clearTypefaceCache();

    juce::Label label ({}, "Text");
    label.setFont (juce::Font (13.0f));
    juce::ComboBox box;
    box.setSize (100, 20);
    juce::TextButton button;
    juce::Slider slider;
    juce::Component component;
    component.setLookAndFeel (&lf);

    // The label keeps its own 13, and a 30-high text button gets 0.6 x 30 = 18. fontFor keeps the
    // requested 40 for a component that uses this look-and-feel.
    struct Case { const char* name; juce::Font font; float height; };
    const Case cases[] =
    {
        { "label (its own size)", lf.getLabelFont (label), 13.0f },
        { "combo box", lf.getComboBoxFont (box), 15.0f },
        { "popup menu", lf.getPopupMenuFont(), 17.0f },
        { "text button", lf.getTextButtonFont (button, 30), 18.0f },
        { "slider popup", lf.getSliderPopupFont (slider), 15.0f },
        { "message box message", lf.getAlertWindowMessageFont(), 15.0f },
        { "message box title", lf.getAlertWindowTitleFont(), 16.5f },
        { "message box text", lf.getAlertWindowFont(), 12.0f },
        { "a component's own text", ZV3DigitalLookAndFeel::fontFor (component, juce::Font (40.0f)), 40.0f },
    };

    for (const auto& c : cases)
    {
        // Pointer equality: every font must carry the look-and-feel's one embedded typeface
        // object, not an equal-looking copy resolved by name.
        EXPECT_EQ (c.font.getTypefacePtr(), lf.getEmbeddedTypeface()) << c.name;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.name;
    }

    // A component drawn with another look-and-feel keeps the font it asked for.
    juce::Component elsewhere;
    // elsewhere has no look-and-feel of its own, so fontFor must hand back a font whose typeface
    // is that of a plain font.
    EXPECT_EQ (ZV3DigitalLookAndFeel::fontFor (elsewhere, juce::Font (40.0f)).getTypefacePtr(),
               juce::Font (40.0f).getTypefacePtr());
    component.setLookAndFeel (nullptr);
}

TEST (EditorLookAndFeel, TooltipTextIsSetInTheEmbeddedTypeface)
{
    ZV3DigitalLookAndFeel lf;
    const juce::String tip = "Overwrite the preset with the current state.";
    const auto drawn = paintInto (320, 30, [&] (juce::Graphics& g) { lf.drawTooltip (g, tip, 320, 30); });

    // The same layout in a typeface made straight from the embedded data, and
    // in the framework's own.
    const auto layOut = [&] (const juce::Font& font)
    {
        return paintInto (320, 30, [&] (juce::Graphics& g)
        {
            g.fillAll (background);
            LayoutHelpers::layoutTooltipText (tip, white, font).draw (g, { 320.0f, 30.0f });
        });
    };

    // Counts the pixels of the drawn tooltip that differ from the reference by more than 8.
    const auto differing = [&drawn] (const juce::Image& reference)
    {
        int count = 0;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                count += Snapshots::near (drawn.getPixelAt (x, y), reference.getPixelAt (x, y), 8) ? 0 : 1;
        return count;
    };

    // Matching a layout made straight from the embedded data to within 8 on every pixel shows that
    // drawTooltip uses that typeface and the same text layout. The second check, with more than 50
    // differing pixels against the framework's font, shows the comparison can tell the two apart.
    EXPECT_EQ (differing (layOut (juce::Font (ZV3DigitalLookAndFeel::createEmbeddedTypeface()))), 0);
    EXPECT_GT (differing (layOut (juce::Font())), 50);
}

TEST (EditorLookAndFeel, AMessageBoxIsMadeInTheStyleOfTheWindowItIsFor)
{
    ZV3DigitalLookAndFeel lf;
    juce::Component window, owner;
    window.setLookAndFeel (&lf);
    window.addAndMakeVisible (owner);

    // The prompt names the window the box is for, whose look-and-feel makes it.
    {
        // Records the component each message box is associated with, then answers through
        // ScriptedPrompts as usual.
        struct Recorder  : ScriptedPrompts
        {
            int answerMessageBox (const juce::MessageBoxOptions& box) override
            {
                associated = box.getAssociatedComponent();
                return ScriptedPrompts::answerMessageBox (box);
            }

            juce::Component* associated = nullptr;
        } prompts;

        // The box is asked for owner, but the recorded association must be window, the parent that
        // carries this look-and-feel.
        UserPrompts::showMessageBox (juce::MessageBoxOptions().withTitle ("Title").withButton ("OK"), owner);
        EXPECT_EQ (prompts.associated, &window);
    }

    // The box is created with two buttons and window as its associated component. Its
    // look-and-feel must be this one, not the process default.
    std::unique_ptr<juce::AlertWindow> box (lf.createAlertWindow ("Manual Not Found", "Sorry.", "OK", "Cancel", {},
                                                                  juce::MessageBoxIconType::NoIcon, 2, &window));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (&box->getLookAndFeel(), &lf);

    // Its buttons are sized by this look-and-feel, not by the process's default.
    int buttons = 0;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            ++buttons;
            EXPECT_EQ (button->getHeight(), lf.getAlertWindowButtonHeight()) << button->getButtonText();
            // Every button must have this look-and-feel's alert button height, and the width this
            // look-and-feel gives for fitting its text at that height.
            EXPECT_EQ (button->getWidth(), lf.getTextButtonWidthToFitText (*button, lf.getAlertWindowButtonHeight()))
                << button->getButtonText();
        }
    EXPECT_EQ (buttons, 2);

    // Both components let go of the look-and-feel before lf, declared earlier, is destroyed.
    box->setLookAndFeel (nullptr);
    window.setLookAndFeel (nullptr);
}

TEST (EditorLookAndFeel, AMenuComesOutInTheStyleOfTheWindowItIsFor)
{
    ASSERT_EQ (dynamic_cast<ZV3DigitalLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    // A window in our style, not on the screen; the menu opens inside it.
    ZV3DigitalLookAndFeel lf;
    juce::Component window;
    window.setLookAndFeel (&lf);
    window.setSize (300, 200);
    juce::TextButton target ("Menu");
    window.addAndMakeVisible (target);
    target.setBounds (10, 10, 100, 20);

    juce::PopupMenu menu;
    menu.addItem (1, "First");
    menu.addItem (2, "Second");

    int result = -1;
    // Because the parent component is window, the menu opens as a child of window and not on the
    // desktop. The callback stores the chosen item id.
    UserPrompts::showMenu (menu, target, juce::PopupMenu::Options().withTargetComponent (&target).withParentComponent (&window),
                           [&result] (int r) { result = r; });
    // Messages are dispatched until a second child, the menu, appears, with a limit of 10000.
    ASSERT_TRUE (dispatchUntil ([&window] { return window.getNumChildComponents() > 1; }, 10000));

    // Any child other than the target button is the menu's window.
    juce::Component* menuWindow = nullptr;
    for (auto* child : window.getChildren())
        if (child != &target)
            menuWindow = child;
    ASSERT_NE (menuWindow, nullptr);
    EXPECT_EQ (&menuWindow->getLookAndFeel(), &lf);

    // The menu's own background colour, where no item text lies.
    const auto image = window.createComponentSnapshot (window.getLocalBounds());
    const auto area = menuWindow->getBounds();
    // A pixel 3 inside the menu's right edge, at its vertical centre, lies clear of the item text
    // and must be the palette's background.
    const auto edge = image.getPixelAt (area.getRight() - 3, area.getCentreY());
    EXPECT_TRUE (Snapshots::near (edge, background, 3)) << edge.toString();

    // Dismissing every menu makes the callback run with 0, which is the result for no item chosen.
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (dispatchUntil ([&result] { return result >= 0; }, 10000));
    EXPECT_EQ (result, 0);
    window.setLookAndFeel (nullptr);
}
