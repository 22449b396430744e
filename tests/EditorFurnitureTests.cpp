// The window's small components: top bar, title bars, overlay, preset button,
// play/stop display and the momentary button.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "editor/ZV3DigitalLookAndFeel.h"
#include "editor/TopBarSection.h"
#include "editor/SectionHeader.h"
#include "editor/ModalBackground.h"
#include "editor/PresetDropdown.h"
#include "editor/PlaybackModeDisplay.h"
#include "editor/MomentaryButton.h"
#include "MouseEvents.h"
#include "Palette.h"

namespace
{
    using namespace Palette;

    // Renders the whole component, children included, at scale 1, so image pixel coordinates equal
    // component coordinates.
    juce::Image snapshot (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    juce::MouseEvent mouseEventFor (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {})
    {
        return MouseEvents::at (target, position, mods);
    }
}

TEST (EditorFurniture, TopBarAndOverlayFillThemselves)
{
    TopBarSection bar;
    bar.setSize (50, 30);
    // The centre pixel must be the bar's own opaque fill.
    EXPECT_EQ (snapshot (bar).getPixelAt (25, 15), juce::Colour (0xff292929));

    // The overlay is translucent: over white it gives a mid grey.
    ModalBackground overlay;
    // The overlay is painted onto a white image rather than snapshotted, so its translucency shows
    // as how far the white darkens.
    overlay.setSize (20, 20);
    juce::Image image (juce::Image::RGB, 20, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        overlay.paintEntireComponent (g, false);
    }
    const auto pixel = image.getPixelAt (10, 10);
    // The expectation matches black at alpha 0x88 over white: red falls to about 255 - 136 = 119,
    // with 2 allowed for rounding.
    EXPECT_NEAR (pixel.getRed(), 255 - 0x88, 2);
    // Red equal to blue means the result is grey with no tint.
    EXPECT_EQ (pixel.getRed(), pixel.getBlue());
}

TEST (EditorFurniture, SectionHeaderTakesItsAccentFromItsLookAndFeel)
{
    // A fresh look-and-feel per accent, so each header can only take its colour from
    // lf.foregroundColour.
    for (auto accent : { juce::Colour (0xff00dc96), juce::Colour (0xff00a1ff), juce::Colour (0xfffc4a09) })
    {
        ZV3DigitalLookAndFeel lf;
        lf.foregroundColour = accent;

        SectionHeader header;
        header.title = "Sequence";
        header.setLookAndFeel (&lf);
        header.setSize (780, 40);

        const auto image = snapshot (header);
        // Rows 0, 1, 38 and 39 at mid width are the top and bottom lines, two pixels thick.
        for (int y : { 0, 1, 38, 39 })
            EXPECT_EQ (image.getPixelAt (400, y), accent) << y;
        // Far right at mid height, away from the title, only the palette background shows.
        EXPECT_EQ (image.getPixelAt (700, 20), background);

        // The title is white, at the left, 0.8 of the height.
        int whiteInTitle = 0;
        // Counts white pixels in the left 200 columns between the lines; more than 50 shows a
        // title was drawn without depending on glyph shapes.
        for (int x = 0; x < 200; ++x)
            for (int y = 2; y < 38; ++y)
                whiteInTitle += image.getPixelAt (x, y) == white ? 1 : 0;
        EXPECT_GT (whiteInTitle, 50);

        // Detached so the header no longer refers to lf once this iteration's objects are
        // destroyed.
        header.setLookAndFeel (nullptr);
    }
}

TEST (EditorFurniture, SectionHeaderRepaintedInPartKeepsItsLines)
{
    ZV3DigitalLookAndFeel lf;
    lf.foregroundColour = juce::Colour (0xff00a1ff);
    SectionHeader header;
    header.setLookAndFeel (&lf);
    header.setSize (300, 40);

    // The image starts cleared to black, so any pixel left black was not painted.
    juce::Image image (juce::Image::RGB, 300, 40, true);
    {
        juce::Graphics g (image);
        g.reduceClipRegion (100, 0, 50, 40);   // a strip uncovered by a sliding panel
        header.paintEntireComponent (g, false);
    }

    // Both lines appear inside the clipped strip even though the clip excludes the header's
    // origin.
    EXPECT_EQ (image.getPixelAt (120, 0), lf.foregroundColour);
    EXPECT_EQ (image.getPixelAt (120, 39), lf.foregroundColour);
    // Outside the clip the cleared black remains, so painting kept to the clip.
    EXPECT_EQ (image.getPixelAt (20, 0), juce::Colours::black);   // outside the repainted part
    header.setLookAndFeel (nullptr);
}

TEST (EditorFurniture, PresetDropdownArrowPointsUpWhileOpen)
{
    PresetDropdown dropdown;
    dropdown.setButtonText ("Init");
    dropdown.setSize (200, 22);

    // Arrow between x 180 and 190, from y 11 to 22 x 0.666 = 14.65 (down) or 7.3 (up).
    const auto closed = snapshot (dropdown);
    // y 12 lies inside the closed arrow, which spans y 11 to 14.65; y 9 lies above it.
    EXPECT_EQ (closed.getPixelAt (185, 12), white);
    EXPECT_NE (closed.getPixelAt (185, 9), white);

    // The toggle state stands for the open menu and flips the arrow to span y 7.3 to 11.
    dropdown.setToggleState (true, juce::dontSendNotification);
    const auto open = snapshot (dropdown);
    EXPECT_EQ (open.getPixelAt (185, 9), white);
    EXPECT_NE (open.getPixelAt (185, 12), white);

    // The midpoints of the left, top, right and bottom edges are white, so the border runs round
    // the whole button.
    for (auto& p : { juce::Point<int> (0, 11), juce::Point<int> (100, 0), juce::Point<int> (199, 11), juce::Point<int> (100, 21) })
        EXPECT_EQ (closed.getPixelAt (p.x, p.y), white) << p.toString();
}

TEST (EditorFurniture, PlaybackDisplayDrawsAnEquilateralTriangleAndASquare)
{
    PlaybackModeDisplay display;
    display.setSize (80, 40);

    // H 40: triangle (0, 4), (27.71, 20), (0, 36); square from (31.71, 4), sides 32.
    struct Case { bool playing; juce::Colour triangle, square; };
    // Stopped lights the square white and leaves the triangle unlit; playing lights the triangle
    // green and leaves the square unlit.
    for (auto c : { Case { false, unlit, white }, Case { true, green, unlit } })
    {
        display.playing = c.playing;
        const auto image = snapshot (display);

        // (5, 20) lies inside the triangle, and (48, 20) and (62, 34) lie inside the square
        // spanning x 31.71 to 63.71 and y 4 to 36.
        EXPECT_EQ (image.getPixelAt (5, 20), c.triangle);
        EXPECT_EQ (image.getPixelAt (48, 20), c.square);
        EXPECT_EQ (image.getPixelAt (62, 34), c.square);
        EXPECT_EQ (image.getPixelAt (5, 2).getAlpha(), 0);     // above the triangle
        EXPECT_EQ (image.getPixelAt (29, 20).getAlpha(), 0);   // between the two shapes
        EXPECT_EQ (image.getPixelAt (48, 37).getAlpha(), 0);   // below the square
    }
}

TEST (EditorFurniture, MomentaryButtonWritesOneWhileHeldAndZeroAfterRelease)
{
    // Range 0 to 1 with default 0; through the attachment the button's toggle state becomes the
    // parameter value.
    juce::AudioParameterFloat parameter (juce::ParameterID { "generate", 1 }, "Generate", 0.0f, 1.0f, 0.0f);
    MomentaryButton button;
    button.setSize (80, 30);
    juce::ButtonParameterAttachment attachment (parameter, button);

    struct Counter : juce::Button::Listener
    {
        void buttonClicked (juce::Button*) override      { ++clicks; }
        void buttonStateChanged (juce::Button*) override { ++states; }
        int clicks = 0, states = 0;
    } counter;
    button.addListener (&counter);

    // A right-button press works like a left one; the release arrives off the button.
    button.mouseDown (mouseEventFor (button, { 10.0f, 10.0f }, juce::ModifierKeys::rightButtonModifier));
    // The press alone turns the button on, writes 1 and already counts one click.
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (parameter.get(), 1.0f);
    EXPECT_EQ (counter.clicks, 1);

    // The release at a point far off the button still turns it off, writes 0 and counts a second
    // click.
    button.mouseUp (mouseEventFor (button, { 500.0f, -40.0f }));
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (parameter.get(), 0.0f);
    EXPECT_EQ (counter.clicks, 2);
    EXPECT_GE (counter.states, 2);

    // Releasing a button that is already off sends nothing more.
    button.mouseUp (mouseEventFor (button, { 10.0f, 10.0f }));
    // The click count stays at 2, so the redundant release changed nothing.
    EXPECT_EQ (counter.clicks, 2);

    // Removed before counter leaves scope, so the button keeps no pointer to it.
    button.removeListener (&counter);
}
