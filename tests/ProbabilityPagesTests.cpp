// The octave, polyphony, velocity, length and controller-lane pages of the
// probability panel with the real processor: every control bound to its
// parameter both ways, the layouts of a 476 x 396 page, the length page's
// glyphs, the controller menu and the controller number that follows the state
// however it changes. Snapshots of each page go to test-output/pages/.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/ZVPresetManager2.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "editors/CCSelector.h"
#include "editors/LengthSelector.h"
#include "editors/OctaveSelector.h"
#include "editors/PolySelector.h"
#include "editors/SelectorSelector.h"
#include "editors/VelocitySelector.h"
#include "ButtonClicks.h"
#include "HostThreadRestore.h"
#include "ScriptedPrompts.h"
#include "Snapshots.h"
#include "TestPlayHead.h"
#include "TestEnvironment.h"

#include <cmath>
#include <functional>
#include <map>
#include <thread>

namespace
{
    using Rect = juce::Rectangle<int>;

    const juce::Colour panelAccent (0xff00dc96);
    const juce::Colour pageBackground (0xff1d1d1d);

    /** Runs what has been posted so far, and what that posts in turn. */
    void pumpPageMessages()
    {
        ASSERT_TRUE (runMessagesPostedSoFar());
        ASSERT_TRUE (runMessagesPostedSoFar());
    }

    /** Counts the state tree's property changes, by name. */
    struct PropertyCounter  : juce::ValueTree::Listener
    {
        explicit PropertyCounter (juce::ValueTree& treeToWatch) : tree (treeToWatch)  { tree.addListener (this); }
        ~PropertyCounter() override                                                  { tree.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
        {
            names.add (property.toString());
        }

        juce::ValueTree tree;
        juce::StringArray names;
    };

    /** The action messages a page sends, as they arrive. */
    struct ActionRecorder  : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override  { messages.add (message); }
        juce::StringArray messages;
    };

    class ProbabilityPages  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (installInitPreset());
            processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);

            // The window makes the first of its looks the default one, so every
            // text is measured and drawn in the embedded typeface.
            juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook);
            panelLook.foregroundColour = panelAccent;
        }

        void TearDown() override
        {
            processor.reset();
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        juce::AudioProcessorValueTreeState& tree()  { return processor->getValueTreeState(); }
        StateOwner& owner()                         { return processor->getStateOwner(); }
        juce::ValueTree& state()                    { return tree().state; }

        float parameter (const juce::String& id)   { return tree().getRawParameterValue (id)->load(); }

        void setParameter (const juce::String& id, float value)
        {
            auto* p = tree().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        /** A page laid out at the size the panel gives its pages in an 800-wide window. */
        template <typename Page>
        void place (Page& page, int width = 476, int height = 396)
        {
            page.setLookAndFeel (&panelLook);
            page.setBounds (0, 0, width, height);
        }

        juce::Image snapshot (juce::Component& page, const juce::String& name)
        {
            const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
            Snapshots::writePng (image, "pages/" + name + ".png");
            return image;
        }

        /** Checks both directions for every row: all controls set first, then all
            parameters read, so two controls bound to one id, or swapped, show. */
        struct Binding
        {
            juce::String id;
            std::function<void (float)> setControl;
            std::function<float()> readControl;
        };

        static Binding slider (const juce::String& id, juce::Slider& s)
        {
            return { id, [&s] (float v) { s.setValue (v, juce::sendNotificationSync); },
                     [&s] { return (float) s.getValue(); } };
        }

        static Binding toggle (const juce::String& id, juce::Button& b)
        {
            return { id, [&b] (float v) { b.setToggleState (v > 0.5f, juce::sendNotificationSync); },
                     [&b] { return b.getToggleState() ? 1.0f : 0.0f; } };
        }

        void checkBindings (const std::vector<Binding>& bindings, float (*fromControl) (int), float (*fromHost) (int))
        {
            for (size_t i = 0; i < bindings.size(); ++i)
                bindings[i].setControl (fromControl ((int) i));
            for (size_t i = 0; i < bindings.size(); ++i)
                EXPECT_NEAR (parameter (bindings[i].id), fromControl ((int) i), 1e-4) << bindings[i].id << " from its control";

            for (size_t i = 0; i < bindings.size(); ++i)
                setParameter (bindings[i].id, fromHost ((int) i));
            for (size_t i = 0; i < bindings.size(); ++i)
                EXPECT_NEAR (bindings[i].readControl(), fromHost ((int) i), 1e-4) << bindings[i].id << " from the host";
        }

        static float weightFromControl (int row)  { return (float) (3 + 5 * row); }
        static float weightFromHost (int row)     { return (float) (120 - 4 * row); }

        ScopedTestFolders folders;
        ScriptedPrompts prompts;
        ZV3DigitalLookAndFeel defaultLook, panelLook;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
    };

    struct PageBounds
    {
        juce::String name;
        juce::Component* component;
        Rect expected;
    };

    void expectBounds (const std::vector<PageBounds>& table)
    {
        for (auto& b : table)
            EXPECT_EQ (b.component->getBounds(), b.expected) << b.name << " is " << b.component->getBounds().toString();
    }

    /** White text, or the lighter of its anti-aliased edges on the dark page:
        a grey with no tint of the accent. */
    bool isTextGrey (juce::Colour c)
    {
        const int low = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
        const int high = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
        return low > 96 && high - low < 24;
    }

    /** The columns, from `span`, of the rows of the value row (y 312 to 327)
        that hold the grey of text on the page, and those that a slider fills
        from top to bottom (its dark grey track or its filled part in the accent). */
    struct RowInk { std::vector<int> text, slider; };

    RowInk inkOfTheValueRow (const juce::Image& image, juce::Range<int> span, juce::Colour accent)
    {
        const juce::Colour track (0xff363636);
        RowInk ink;
        for (int x = span.getStart(); x < span.getEnd(); ++x)
        {
            bool text = false, slider = true;
            for (int y = 312; y < 328; ++y)
            {
                const auto c = image.getPixelAt (x, y);
                text = text || isTextGrey (c);
                slider = slider && (Snapshots::near (c, track, 3) || Snapshots::near (c, accent, 3));
            }
            if (text)   ink.text.push_back (x);
            if (slider) ink.slider.push_back (x);
        }
        return ink;
    }

    /** The word of `label` as the framework draws it in that label's font with
        room to spare: the columns it takes, counted from its first. */
    std::vector<int> wordAlone (const juce::Label& label, juce::LookAndFeel& look)
    {
        juce::Label alone;
        alone.setLookAndFeel (&look);
        alone.setFont (label.getFont());
        alone.setJustificationType (juce::Justification::centredLeft);
        alone.setColour (juce::Label::textColourId, juce::Colours::white);
        alone.setText (label.getText(), juce::dontSendNotification);
        alone.setBounds (0, 0, 400, 20);

        juce::Image image (juce::Image::ARGB, 400, 40, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1d1d1d));
            g.setOrigin ({ 0, 310 - 302 });   // the same rows as the page's value row, less 302
            alone.paintEntireComponent (g, true);
        }
        alone.setLookAndFeel (nullptr);

        std::vector<int> columns;
        for (int x = 0; x < 400; ++x)
            for (int y = 312 - 302; y < 328 - 302; ++y)
            {
                if (isTextGrey (image.getPixelAt (x, y)))
                {
                    columns.push_back (x);
                    break;
                }
            }
        const int first = columns.empty() ? 0 : columns.front();
        for (auto& x : columns)
            x -= first;
        return columns;
    }

    /** How many pixels of `area` are brighter than the page's dark ground. */
    int brightPixels (const juce::Image& image, Rect area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return count;
    }
}

//==============================================================================
TEST_F (ProbabilityPages, OctaveSlidersAndLabels)
{
    OctaveSelector page (tree());
    place (page);

    std::vector<Binding> bindings;
    std::vector<PageBounds> layout;
    for (int i = 0; i < 10; ++i)
    {
        bindings.push_back (slider ("o." + juce::String (i), page.octaveSliders[(size_t) i]));

        // A twelfth of the whole width: columns of 39 from x = 10, sliders 5 in from each side.
        layout.push_back ({ "octave slider " + juce::String (i), &page.octaveSliders[(size_t) i], { 15 + 39 * i, 10, 29, 320 } });
        layout.push_back ({ "octave label " + juce::String (i), &page.octaveLabels[(size_t) i], { 10 + 39 * i, 329, 39, 57 } });
    }
    checkBindings (bindings, weightFromControl, weightFromHost);
    expectBounds (layout);

    // The octaves as musicians count them: "o.0" is -2, "o.4" the fifth column, 2.
    const char* const names[] = { "-2", "-1", "0", "1", "2", "3", "4", "5", "6", "7" };
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (page.octaveLabels[(size_t) i].getText(), names[i]);
        EXPECT_EQ (page.octaveSliders[(size_t) i].getTooltip(), "Set the probablity of notes being in octave " + juce::String (names[i]) + ".");
        EXPECT_EQ (page.octaveSliders[(size_t) i].getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (page.octaveLabels[(size_t) i].getJustificationType(), juce::Justification::centred);
    }
    setParameter ("o.4", 77.0f);
    EXPECT_EQ (page.octaveSliders[4].getValue(), 77.0);
    EXPECT_EQ (page.octaveLabels[4].getText(), "2");

    // Nothing lies right of x = 400.
    for (auto* child : page.getChildren())
        EXPECT_LE (child->getRight(), 400);

    const auto image = snapshot (page, "octave");
    EXPECT_EQ (image.getPixelAt (0, 200), panelAccent);
    EXPECT_EQ (image.getPixelAt (440, 200), pageBackground);
    page.setLookAndFeel (nullptr);
}

TEST_F (ProbabilityPages, PolySlidersAndLabels)
{
    PolySelector page (tree());
    place (page);

    std::vector<Binding> bindings;
    std::vector<PageBounds> layout;
    for (int i = 0; i < 16; ++i)
    {
        const juce::String notes (i + 1);
        bindings.push_back (slider ("p." + notes, page.polySliders[(size_t) i]));

        // A sixteenth of the inner 456: columns of 28, sliders 18 wide.
        layout.push_back ({ "poly slider " + notes, &page.polySliders[(size_t) i], { 15 + 28 * i, 10, 18, 320 } });
        layout.push_back ({ "poly label " + notes, &page.polyLabels[(size_t) i], { 10 + 28 * i, 329, 28, 57 } });

        EXPECT_EQ (page.polyLabels[(size_t) i].getText(), notes);
        EXPECT_EQ (page.polySliders[(size_t) i].getTooltip(), "Set the probablity of " + notes + " notes being played.");
        EXPECT_EQ (page.polySliders[(size_t) i].getMinimum(), 0.0);
        EXPECT_EQ (page.polySliders[(size_t) i].getMaximum(), 127.0);
    }
    checkBindings (bindings, weightFromControl, weightFromHost);
    expectBounds (layout);

    // 456 - 16 x 28 = 8 pixels of the inner width stay empty at the right.
    EXPECT_EQ (page.polyLabels[15].getRight(), 458);

    snapshot (page, "poly");
    page.setLookAndFeel (nullptr);
}

TEST_F (ProbabilityPages, VelocityLabelsMarkTheEndsOfTheRange)
{
    VelocitySelector page (owner());
    place (page);

    expectBounds ({ { "curve", &page.envelope, { 10, 10, 456, 320 } },
                    { "min label", &page.minLabel, { 10, 329, 228, 57 } },
                    { "max label", &page.maxLabel, { 238, 329, 228, 57 } } });
    EXPECT_EQ (page.minLabel.getText(), "0");
    EXPECT_EQ (page.maxLabel.getText(), "127");
    EXPECT_EQ (page.minLabel.getJustificationType(), juce::Justification::left);
    EXPECT_EQ (page.maxLabel.getJustificationType(), juce::Justification::right);

    // An odd strip (457): both halves 229 wide, overlapping by a pixel.
    page.setSize (477, 396);
    expectBounds ({ { "min label, odd", &page.minLabel, { 10, 329, 229, 57 } },
                    { "max label, odd", &page.maxLabel, { 238, 329, 229, 57 } } });

    page.setSize (476, 396);
    state().setProperty ("v.n", "[[0.2, 0.8], [0.5, 0.2], [0.8, 0.6]]", nullptr);
    ASSERT_TRUE (dispatchUntil ([&page] { return page.envelope.getEnvelope().getNumNodes() == 3; }, 5000));
    const auto image = snapshot (page, "velocity");

    // "0" at the left edge of the strip, "127" at its right edge (the curve's
    // frame reaches one pixel into the strip, as the upper area does).
    EXPECT_GT (brightPixels (image, { 10, 331, 30, 55 }), 0);
    EXPECT_EQ (brightPixels (image, { 60, 331, 350, 55 }), 0);
    EXPECT_GT (brightPixels (image, { 426, 331, 40, 55 }), 0);
    page.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (ProbabilityPages, LengthSlidersInColumnOrder)
{
    LengthSelector page (tree());
    place (page);

    const char* const ids[] = { "l.dsq", "l.dsqd", "l.sq3", "l.sq", "l.sqd", "l.q3", "l.q", "l.qd",
                                "l.c3", "l.c", "l.cd", "l.m3", "l.m", "l.md", "l.b3", "l.b" };

    std::vector<Binding> bindings;
    std::vector<PageBounds> layout;
    for (int k = 0; k < 16; ++k)
    {
        bindings.push_back (slider (ids[k], page.lengthSliders[(size_t) k]));
        layout.push_back ({ ids[k], &page.lengthSliders[(size_t) k], { 12 + 24 * k, 10, 20, 320 } });
    }
    bindings.push_back (slider ("l.rest", page.restSlider));
    bindings.push_back (slider ("l.leg.low", page.staccatoSlider));
    bindings.push_back (slider ("l.leg.high", page.legatoSlider));

    // The processor keeps staccato at or below tenuto: values that never cross.
    checkBindings (bindings,
                   [] (int row) { return row == 17 ? 40.0f : row == 18 ? 60.0f : weightFromControl (row); },
                   [] (int row) { return row == 17 ? 50.0f : row == 18 ? 90.0f : weightFromHost (row); });

    // Columns of 456 / 19 = 24: rest, staccato and tenuto after the lengths.
    layout.push_back ({ "rest", &page.restSlider, { 396, 10, 20, 320 } });
    layout.push_back ({ "staccato", &page.staccatoSlider, { 420, 10, 20, 320 } });
    layout.push_back ({ "tenuto", &page.legatoSlider, { 444, 10, 20, 320 } });
    expectBounds (layout);

    const struct { int k; const char* tooltip; } tips[] = {
        { 0, "Set the probability of a demisemiquaver (32nd note)" },
        { 2, "Set the probability of a triplet semiquaver (triplet 16th note)" },
        { 10, "Set the probability of a dotted crotchet (dotted quarter note)" },
        { 15, "Set the probability of a semibreve (whole note)" } };
    for (auto& t : tips)
        EXPECT_EQ (page.lengthSliders[(size_t) t.k].getTooltip(), t.tooltip);

    EXPECT_TRUE (page.restSlider.getTooltip().startsWith ("Set the probability of a rest."));
    EXPECT_TRUE (page.legatoSlider.getTooltip().startsWith ("Set the probability of a tenuto note."));
    EXPECT_TRUE (page.staccatoSlider.getTooltip().startsWith ("Set the probability of a staccato note."));

    // Lengths and rest keep their value boxes; staccato and tenuto have none.
    EXPECT_NE (page.lengthSliders[3].getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_NE (page.restSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (page.staccatoSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (page.legatoSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
    page.setLookAndFeel (nullptr);
}

TEST_F (ProbabilityPages, GlyphCellsFollowTheColumnWidth)
{
    LengthSelector page (tree());

    struct Case { int width; int columnWidth; int glyphHeight; };
    const Case cases[] = {
        { 476, 24, 35 },   // 0.24 in single precision is a little less: 35, not 36
        { 400, 20, 30 },
        { 210, 10, 15 },
        { 77, 3, 4 } };    // sliders get no width, glyphs are drawn all the same

    for (auto& c : cases)
    {
        page.setBounds (0, 0, c.width, 396);
        EXPECT_EQ (page.glyphCell (0), Rect (10, 329, c.columnWidth, c.glyphHeight)) << c.width;
        EXPECT_EQ (page.glyphCell (18), Rect (10 + 18 * c.columnWidth, 329, c.columnWidth, c.glyphHeight)) << c.width;
    }
    EXPECT_EQ (page.lengthSliders[0].getWidth(), 0);
}

TEST_F (ProbabilityPages, GlyphImagesShowEachLength)
{
    LengthSelector page (tree());

    EXPECT_EQ (page.lengthGlyphs.getBounds(), Rect (0, 0, 352, 33));
    for (auto* glyph : { &page.restGlyph, &page.staccatoGlyph, &page.tenutoGlyph })
        EXPECT_EQ (glyph->getBounds(), Rect (0, 0, 22, 33));

    const auto cell = [&page] (int k) { return page.lengthGlyphs.getClippedImage ({ 22 * k, 0, 22, 33 }); };
    const auto inked = [] (const juce::Image& image, Rect area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                count += c.getAlpha() > 128 ? 1 : 0;
                if (c.getAlpha() > 128)
                {
                    EXPECT_TRUE (Snapshots::near (c, juce::Colours::white, 8)) << "white symbols only";
                }
            }
        return count;
    };

    // White on transparent: the corners stay clear.
    for (int k = 0; k < 16; ++k)
    {
        EXPECT_EQ (cell (k).getPixelAt (0, 32).getAlpha(), 0) << k;
        EXPECT_GT (inked (cell (k), { 0, 0, 22, 33 }), 20) << k;
    }

    // The dotted values carry a dot right of the head, the triplets a "3" above
    // the head left of the stem, the others neither.
    for (int k = 0; k < 16; ++k)
    {
        const bool dotted = k == 1 || k == 4 || k == 7 || k == 10 || k == 13;
        const bool triplet = k == 2 || k == 5 || k == 8 || k == 11 || k == 14;
        EXPECT_EQ (inked (cell (k), { 15, 22, 7, 9 }) > 0, dotted) << "glyph " << k;
        EXPECT_EQ (inked (cell (k), { 3, 0, 8, 11 }) > 0, triplet) << "glyph " << k;
    }

    // Sixteen different glyphs.
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
        {
            int differing = 0;
            for (int y = 0; y < 33; ++y)
                for (int x = 0; x < 22; ++x)
                    differing += std::abs (cell (a).getPixelAt (x, y).getAlpha() - cell (b).getPixelAt (x, y).getAlpha()) > 64;
            EXPECT_GT (differing, 3) << a << " and " << b;
        }

    for (auto* glyph : { &page.restGlyph, &page.staccatoGlyph, &page.tenutoGlyph })
        EXPECT_GT (inked (*glyph, glyph->getBounds()), 20);

    // The artwork four times as large, on the page's ground, for a person to look at.
    juce::Image enlarged (juce::Image::RGB, 19 * 22 * 4, 33 * 4, false);
    {
        juce::Graphics g (enlarged);
        g.fillAll (pageBackground);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (page.lengthGlyphs, 0, 0, 352 * 4, 33 * 4, 0, 0, 352, 33);
        int x = 352 * 4;
        for (auto* glyph : { &page.restGlyph, &page.staccatoGlyph, &page.tenutoGlyph })
        {
            g.drawImage (*glyph, x, 0, 22 * 4, 33 * 4, 0, 0, 22, 33);
            x += 22 * 4;
        }
    }
    Snapshots::writePng (enlarged, "pages/length-glyphs-x4.png");
}

TEST_F (ProbabilityPages, TheGlyphStripIsDrawnPerColumn)
{
    LengthSelector page (tree());
    place (page);
    const auto image = snapshot (page, "length");

    // Column j's cell shows glyph j (the rest, staccato and tenuto glyphs for
    // 16 to 18) scaled into 24 x 35 and nothing else: it matches that glyph drawn
    // alone better than its neighbours' glyphs. The cell's top row is left out:
    // the sliders reach one pixel into the strip and lie over it.
    const auto glyphAlone = [&page] (int j)
    {
        juce::Image cell (juce::Image::RGB, 24, 35, false);
        juce::Graphics g (cell);
        g.fillAll (pageBackground);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto source = j < 16 ? page.lengthGlyphs.getClippedImage ({ 22 * j, 0, 22, 33 })
                          : j == 16 ? page.restGlyph : j == 17 ? page.staccatoGlyph : page.tenutoGlyph;
        g.drawImage (source, 0, 0, 24, 35, 0, 0, 22, 33);
        return cell;
    };

    const auto difference = [&image] (const juce::Image& cell, int column)
    {
        int total = 0;
        for (int y = 1; y < 35; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const auto a = image.getPixelAt (10 + 24 * column + x, 329 + y);
                const auto b = cell.getPixelAt (x, y);
                total += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen());
            }
        return total;
    };

    for (int j = 0; j < 19; ++j)
    {
        EXPECT_GT (brightPixels (image, { 10 + 24 * j, 329, 24, 35 }), 10) << "column " << j;
        const auto own = difference (glyphAlone (j), j);
        EXPECT_LT (own, 24 * 35 * 2) << "column " << j;   // within a level per channel on average
        for (int other : { j - 1, j + 1 })
        {
            if (other >= 0 && other < 19)
            {
                EXPECT_GT (difference (glyphAlone (other), j), own) << "column " << j << " against glyph " << other;
            }
        }
    }

    // Below the glyphs and right of the last column the strip stays dark.
    EXPECT_EQ (brightPixels (image, { 10, 365, 456, 20 }), 0);
    EXPECT_EQ (brightPixels (image, { 466, 329, 8, 35 }), 0);
    page.setLookAndFeel (nullptr);
}

//==============================================================================
TEST_F (ProbabilityPages, LaneControlsBoundForEveryLane)
{
    for (auto lane : { "cc.1", "cc.2", "cc.3", "cc.4", "cc.5", "cc.6", "cc.7", "cc.8", "mod", "pitch" })
    {
        CCSelector page (owner(), lane);
        const juce::String id (lane);
        checkBindings ({ slider (id + ".c", page.chanceSlider),
                         slider (id + ".g", page.glideSlider),
                         slider (id + ".d", page.defaultValueSlider),
                         toggle (id + ".de", page.glideDefaultToggle) },
                       [] (int row) { return row == 3 ? 1.0f : (float) (11 + 30 * row); },
                       [] (int row) { return row == 3 ? 0.0f : (float) (100 - 20 * row); });
    }
}

// Each page's curve belongs to its own lane: an edit writes that lane's weights
// and nodes, and nodes set from outside move that page's curve.
TEST_F (ProbabilityPages, EveryCurveIsBoundToItsLane)
{
    struct Case
    {
        juce::String lane;
        std::function<std::unique_ptr<juce::Component> (StateOwner&)> make;
        std::function<EnvelopeWrapper& (juce::Component&)> curveOf;
        int curveHeight;   // at 476 x 396
    };

    std::vector<Case> cases;
    for (auto lane : { "cc.1", "cc.2", "cc.3", "cc.4", "cc.5", "cc.6", "cc.7", "cc.8", "mod", "pitch" })
        cases.push_back ({ lane,
                           [lane] (auto& t) { return std::make_unique<CCSelector> (t, lane); },
                           [] (juce::Component& c) -> EnvelopeWrapper& { return static_cast<CCSelector&> (c).envelope; },
                           295 });
    cases.push_back ({ "v",
                       [] (auto& t) { return std::make_unique<VelocitySelector> (t); },
                       [] (juce::Component& c) -> EnvelopeWrapper& { return static_cast<VelocitySelector&> (c).envelope; },
                       320 });

    for (auto& c : cases)
    {
        auto page = c.make (owner());
        page->setBounds (0, 0, 476, 396);
        auto& curve = c.curveOf (*page).getEnvelope();
        ASSERT_EQ (curve.getHeight(), c.curveHeight) << c.lane;

        // One node a quarter of the way down: a flat curve, every weight
        // trunc ((1 - y / H) x 127) = 95 for both heights (74 of 295, 80 of 320).
        const int y = c.curveHeight == 295 ? 74 : 80;
        curve.addNodeAt ({ 200, y });
        ASSERT_TRUE (dispatchUntil ([&] { return state().hasProperty (c.lane + ".w"); }, 5000)) << c.lane;

        juce::StringArray expected;
        for (int i = 0; i < 127; ++i)
            expected.add ("95");
        EXPECT_EQ (state()[juce::Identifier (c.lane + ".w")].toString(), "[" + expected.joinIntoString (", ") + "]") << c.lane;
        EXPECT_TRUE (state().hasProperty (c.lane + ".n")) << c.lane;

        // Nodes from outside (a preset, a restore) move this page's curve.
        state().setProperty (c.lane + ".n", "[[0.25, 0.5], [0.75, 0.125]]", nullptr);
        ASSERT_TRUE (dispatchUntil ([&curve] { return curve.getNumNodes() == 2; }, 5000)) << c.lane;
        // The rebuilt nodes sit on whole pixels.
        EXPECT_NEAR (curve.getPoints()[1].x, 0.75, 1.0 / 456) << c.lane;
        EXPECT_NEAR (curve.getPoints()[1].y, 0.125, 1.0 / c.curveHeight) << c.lane;
    }

    // No lane wrote another's properties.
    for (auto lane : { "cc.1", "mod", "pitch", "v" })
        EXPECT_TRUE (state().hasProperty (juce::String (lane) + ".w")) << lane;
}

TEST_F (ProbabilityPages, LaneTextsAndLayout)
{
    CCSelector page (owner(), "cc.2");
    place (page);

    EXPECT_EQ (page.chanceLabel.getText(), "Chance");
    EXPECT_EQ (page.glideLabel.getText(), "Glide Chance");
    EXPECT_EQ (page.glideDefaultToggle.getButtonText(), "Glide Default Value: ");
    EXPECT_EQ (page.ccButton.getButtonText(), "Current CC: 17");   // the lane's own until one is chosen
    EXPECT_EQ (page.chanceSlider.getTooltip(), "Set the probabilty of a CC occuring.");
    EXPECT_EQ (page.glideSlider.getTooltip(), "Set the probabilty of the CC change being a slide.");
    EXPECT_EQ (page.glideDefaultToggle.getTooltip(), "Set whether a slide should start at a pre-determined value.");
    EXPECT_EQ (page.defaultValueSlider.getTooltip(),
               "Set the value of the default value of a slide, if the default slide is activated.");
    EXPECT_EQ (page.ccButton.getTooltip(), "Change the CC controller number that this CC will send. You can also "
                                           "use this to send a value to a synth for MIDI learn.");
    EXPECT_TRUE (page.ccButton.getTriggeredOnMouseDown());
    for (auto* s : { &page.chanceSlider, &page.glideSlider, &page.defaultValueSlider })
    {
        EXPECT_EQ (s->getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (s->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (s->getMaximum(), 127.0);
    }

    // The 476 x 396 page worked out by hand: the curve above (10, 10, 456, 295);
    // the value row at y = 310, a quarter of 456 = 114 per label and slider,
    // the glide label at 10 + 2 x 114; the bottom row at y = 334, 52 high,
    // thirds of 153 at x = 10, 162 and 314.
    expectBounds ({ { "curve",         &page.envelope,           { 10, 10, 456, 295 } },
                    { "chance label",  &page.chanceLabel,        { 10, 310, 114, 20 } },
                    { "glide label",   &page.glideLabel,         { 238, 310, 114, 20 } },
                    { "cc button",     &page.ccButton,           { 10, 334, 153, 52 } },
                    { "glide default", &page.glideDefaultToggle, { 162, 334, 153, 52 } },
                    { "default value", &page.defaultValueSlider, { 314, 334, 153, 52 } } });
    for (auto* s : { &page.chanceSlider, &page.glideSlider })
    {
        EXPECT_EQ (s->getY(), 310);
        EXPECT_EQ (s->getWidth(), 114);
        EXPECT_EQ (s->getHeight(), 20);
    }

    // What the user reads in the value row: each label's word whole, then a
    // little space, then its slider, all inside the page's margins.
    const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
    const auto checkValueRow = [&] (juce::Range<int> span, const juce::Label& label)
    {
        SCOPED_TRACE (label.getText());
        const auto ink = inkOfTheValueRow (image, span, panelAccent);
        ASSERT_FALSE (ink.text.empty());
        ASSERT_FALSE (ink.slider.empty());

        // The word is drawn whole: column for column as it is drawn alone
        // (neither cut short nor squeezed, nor covered by the slider).
        auto word = ink.text;
        for (auto& x : word)
            x -= ink.text.front();
        EXPECT_EQ (word, wordAlone (label, panelLook));

        // The slider follows the word after about ten bare columns (it sits 15
        // pixels past the word's width; the label draws the word 5 pixels in)
        // and is drawn 114 columns wide, all inside the page's right margin.
        const int gap = ink.slider.front() - ink.text.back() - 1;
        EXPECT_GE (gap, 8);
        EXPECT_LE (gap, 14);
        EXPECT_EQ (ink.slider.back() - ink.slider.front() + 1, 114);
        EXPECT_EQ ((int) ink.slider.size(), 114);
        EXPECT_LT (ink.slider.back(), 466);
    };
    checkValueRow ({ 10, 238 }, page.chanceLabel);
    checkValueRow ({ 238, 472 }, page.glideLabel);   // (the page's frame lies beyond 472)

    page.ccMenuCallback (26);
    state().setProperty ("cc.2.n", "[[0.1, 0.3], [0.4, 0.7], [0.9, 0.1]]", nullptr);
    ASSERT_TRUE (dispatchUntil ([&page] { return page.envelope.getEnvelope().getNumNodes() == 3; }, 5000));
    snapshot (page, "cc2");
    page.setLookAndFeel (nullptr);
}

TEST_F (ProbabilityPages, ControllerMenuListsTheControllersThenLearn)
{
    CCSelector page (owner(), "cc.1");
    const auto menu = page.createControllerMenu();

    // Top level: four submenus, then "Send MIDI Learn", no separator.
    const auto top = ScriptedPrompts::itemsOf (menu);
    ASSERT_EQ (top.size(), 5u);
    const char* const subMenus[] = { "0-31", "32-63", "64-95", "96-127" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (top[(size_t) i].text, subMenus[i]);
    EXPECT_EQ (top[4].id, 1000);
    EXPECT_EQ (top[4].text, "Send MIDI Learn");

    // Controller n is item n + 10 of submenu n / 32, enabled and unticked.
    int submenu = 0;
    std::map<int, juce::String> texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next(); ++submenu)
    {
        if (it.getItem().subMenu == nullptr)
            continue;
        int count = 0;
        for (juce::PopupMenu::MenuItemIterator inner (*it.getItem().subMenu); inner.next(); ++count)
        {
            const auto& item = inner.getItem();
            EXPECT_EQ ((item.itemID - 10) / 32, submenu) << item.itemID;
            EXPECT_TRUE (item.isEnabled);
            EXPECT_FALSE (item.isTicked);
            texts[item.itemID - 10] = item.text;
        }
        EXPECT_EQ (count, 32);
    }
    ASSERT_EQ (texts.size(), 128u);

    const juce::String indent ("\t\t\t\t\t\t ");
    const std::pair<int, const char*> names[] = {
        { 0, "0 - Bank Select" },
        { 2, "2 - Breath Contoller" },
        { 16, "16 - General Purpose #1" },
        { 32, "32 - LSB Controller #1" },
        { 63, "63 - LSB Controller #32" },
        { 70, "70 - Sound Controller #1 (Sound Variation)" },
        { 75, "75 - Sound Controller #6 (No Default)" },
        { 79, "79 - Sound Controller #10 (No Default)" },
        { 84, "84 - Portamento Control" },
        { 90, "90 - Undefined" },
        { 95, "95 - FX #5 (Phaser)" },
        { 99, "99 - Non-Registered Parameter Number MSB" },
        { 120, "120 - Undefined" },
        { 127, "127 - Poly On (Mono Off)" } };
    for (auto& [number, text] : names)
        EXPECT_EQ (texts[number], (number == 0 ? juce::String() : indent) + text) << number;
}

TEST_F (ProbabilityPages, ControllerMenuAnswers)
{
    struct Case
    {
        const char* lane;
        int answer;
        int number;                 // the lane's number afterwards, starting from 5
        const char* actionMessage;  // or nullptr
    };
    const Case cases[] = {
        { "cc.2", 26, 16, nullptr },              // General Purpose #1
        { "cc.4", 10, 0, nullptr },
        { "cc.4", 137, 127, nullptr },
        { "cc.3", 0, 5, nullptr },                // dismissed
        { "cc.3", 9, 5, nullptr },
        { "cc.5", 1000, 5, "SendCC cc.5" } };

    for (auto& c : cases)
    {
        const juce::String lane (c.lane);
        state().setProperty (lane + ".cc", 5, nullptr);
        CCSelector page (owner(), lane);
        ActionRecorder recorder;
        page.addActionListener (&recorder);

        // As the user does: a press on the button opens the menu, the answer comes back.
        prompts.menuAnswer = c.answer;
        ASSERT_TRUE (clickButton (page.ccButton));
        pumpPageMessages();

        EXPECT_EQ (page.getControllerNumber(), c.number) << lane << " " << c.answer;
        EXPECT_EQ (page.ccButton.getButtonText(), "Current CC: " + juce::String (c.number));
        EXPECT_EQ ((int) state().getProperty (lane + ".cc"), c.number);
        EXPECT_EQ (recorder.messages, c.actionMessage != nullptr ? juce::StringArray (c.actionMessage) : juce::StringArray());
        page.removeActionListener (&recorder);
    }
}

TEST_F (ProbabilityPages, TheSameControllerAgainNotifiesNobody)
{
    CCSelector page (owner(), "cc.2");
    page.ccMenuCallback (26);
    pumpPageMessages();

    PropertyCounter counter (state());
    page.ccMenuCallback (26);
    pumpPageMessages();

    EXPECT_EQ (counter.names, juce::StringArray());
    EXPECT_EQ ((int) state().getProperty ("cc.2.cc"), 16);
}

TEST_F (ProbabilityPages, ALaneWithoutANumberShowsItsOwnAndStoresOnlyTheUsersChoice)
{
    ASSERT_FALSE (state().hasProperty ("cc.7.cc"));
    PropertyCounter counter (state());
    CCSelector page (owner(), "cc.7");
    pumpPageMessages();

    // Opening writes nothing; the button shows the controller the lane sends
    // while it has none chosen (lane 7's own, 82).
    EXPECT_EQ (page.ccButton.getButtonText(), "Current CC: 82");
    EXPECT_FALSE (state().hasProperty ("cc.7.cc"));
    EXPECT_EQ (counter.names.joinIntoString (" "), "");

    // The user's choice is stored, even the number shown.
    prompts.menuAnswer = CCSelector::firstControllerMenuId;   // "0 - Bank Select"
    ASSERT_TRUE (clickButton (page.ccButton));
    pumpPageMessages();
    ASSERT_TRUE (state().hasProperty ("cc.7.cc"));
    EXPECT_EQ ((int) state().getProperty ("cc.7.cc"), 0);
}

TEST_F (ProbabilityPages, ModAndPitchKeepNoNumberInTheState)
{
    CCSelector mod (owner(), "mod");
    CCSelector pitch (owner(), "pitch");
    mod.setControllerNumber (1);

    EXPECT_EQ (mod.getControllerNumber(), 1);
    EXPECT_EQ (mod.ccButton.getButtonText(), "Current CC: 1");
    EXPECT_FALSE (state().hasProperty ("mod.cc"));
    EXPECT_FALSE (state().hasProperty ("pitch.cc"));
}

//==============================================================================
// The button follows ".cc" however a whole state comes: shown once the state is
// in place on the message thread, and nothing is written back.
TEST_F (ProbabilityPages, TheControllerButtonFollowsTheState)
{
    struct Case
    {
        const char* name;
        std::function<void (Zelvanto3AudioProcessor&)> change;
        bool fromHostThread;
    };

    // A saved state and a user preset in which lane 3 sends controller 42.
    state().setProperty ("cc.3.cc", 42, nullptr);
    const auto saved = savedChunk (*processor);
    processor->getPresetManager().savePreset ("Lane Three", "");
    const int presetIndex = processor->getPresetManager().getPresetByName ("Lane Three").index;
    ASSERT_GE (presetIndex, 0);

    const Case cases[] = {
        { "a host restore on the message thread",
          [saved] (Zelvanto3AudioProcessor& p) { p.setStateInformation (saved.getData(), (int) saved.getSize()); },
          false },
        { "a host restore from the host's thread",
          [saved] (Zelvanto3AudioProcessor& p)
          {
              std::thread host ([&p, saved] { p.setStateInformation (saved.getData(), (int) saved.getSize()); });
              host.join();
          },
          true },
        { "a preset load",
          [presetIndex] (Zelvanto3AudioProcessor& p) { p.getPresetManager().loadPreset (presetIndex); },
          false } };

    for (auto& c : cases)
    {
        state().setProperty ("cc.3.cc", 5, nullptr);
        CCSelector page (owner(), "cc.3");
        ASSERT_EQ (page.ccButton.getButtonText(), "Current CC: 5");

        int changeMessages = 0;
        struct Counter : juce::ChangeListener
        {
            explicit Counter (int& n) : count (n) {}
            void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
            int& count;
        } counter (changeMessages);
        page.addChangeListener (&counter);

        const auto installed = owner().getNumInstalled();
        c.change (*processor);
        if (c.fromHostThread)
        {
            EXPECT_EQ (page.ccButton.getButtonText(), "Current CC: 5") << c.name << ": changed on the host's thread";
        }

        ASSERT_TRUE (dispatchUntil ([&] { return owner().getNumInstalled() > installed; }, 5000)) << c.name;
        EXPECT_EQ (page.getControllerNumber(), 42) << c.name;
        EXPECT_EQ (page.ccButton.getButtonText(), "Current CC: 42") << c.name;
        pumpPageMessages();
        EXPECT_EQ (changeMessages, 1) << c.name;
        EXPECT_EQ ((int) state().getProperty ("cc.3.cc"), 42) << c.name;
        if (c.fromHostThread)
        {
            EXPECT_EQ (chunkText (savedChunk (*processor)), chunkText (saved)) << c.name;
        }
        page.removeChangeListener (&counter);
    }
}

//==============================================================================
// The pages inside the probability panel, as the window holds them.
namespace
{
    class PagesInThePanel  : public ProbabilityPages
    {
    protected:
        void SetUp() override
        {
            ProbabilityPages::SetUp();
            panel = std::make_unique<SelectorSelector> (tree(), *processor);
            panel->setLookAndFeel (&panelLook);
            panel->setBounds (0, 0, 800, 400);
        }

        void TearDown() override
        {
            panel->setLookAndFeel (nullptr);
            panel.reset();
            ProbabilityPages::TearDown();
        }

        juce::MidiBuffer process (bool playing)
        {
            playHead.setPlaying (120.0, 48000.0, position, playing);
            midi.clear();
            processor->processBlock (audio, midi);
            if (playing)
                position += 512;
            return midi;
        }

        static int learnMessages (const juce::MidiBuffer& buffer, int controller)
        {
            int count = 0;
            for (const auto m : buffer)
            {
                const auto message = m.getMessage();
                if (message.isControllerOfType (controller) && message.getControllerValue() == 10)
                {
                    ++count;
                    EXPECT_EQ (message.getChannel(), 1);
                    EXPECT_EQ (m.samplePosition, 0);
                }
            }
            return count;
        }

        std::unique_ptr<SelectorSelector> panel;
        PluginTestHost::TestPlayHead playHead;
        juce::AudioBuffer<float> audio { 2, 512 };
        juce::MidiBuffer midi;
        juce::int64 position = 0;
    };
}

TEST_F (PagesInThePanel, SendMidiLearnReachesTheProcessorAndLeavesWhenTheHostStops)
{
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (48000.0, 512);
    midi.ensureSize (1 << 16);

    auto& lane = panel->getControllerLane (5);
    prompts.menuAnswer = 26;                       // "16 - General Purpose #1"
    ASSERT_TRUE (clickButton (lane.ccButton));
    ASSERT_EQ (lane.getControllerNumber(), 16);

    // While the host plays, the request waits in the processor's queue.
    process (true);
    prompts.menuAnswer = CCSelector::learnMenuId;
    ASSERT_TRUE (clickButton (lane.ccButton));
    ASSERT_TRUE (dispatchUntil ([this] { return processor->getLearnControllerQueue().size() == 1; }, 5000));
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ (learnMessages (process (true), 16), 0);

    // The first stopped block sends it once: controller 16, value 10, channel 1, first sample.
    EXPECT_EQ (learnMessages (process (false), 16), 1);
    EXPECT_EQ (learnMessages (process (false), 16), 0);
    EXPECT_EQ (processor->getLearnControllerQueue().size(), 0);
    processor->releaseResources();
}

TEST_F (PagesInThePanel, ModAndPitchPagesShowOnlyWhatTheirLanesUse)
{
    auto& mod = panel->getModSelector();
    auto& pitch = panel->getPitchSelector();

    // Mod sends controller 1 and has no controller button; Pitch sends pitch
    // bend and hides the button, the glide-default switch and the default value.
    EXPECT_EQ (mod.getControllerNumber(), 1);
    EXPECT_FALSE (state().hasProperty ("mod.cc"));
    const struct { const char* name; juce::Component& control; bool onMod, onPitch; } controls[] = {
        { "curve", mod.envelope, true, true },
        { "chance", mod.chanceSlider, true, true },
        { "glide", mod.glideSlider, true, true },
        { "controller button", mod.ccButton, false, false },
        { "glide default", mod.glideDefaultToggle, true, false },
        { "default value", mod.defaultValueSlider, true, false } };
    for (auto& c : controls)
    {
        EXPECT_EQ (c.control.isVisible(), c.onMod) << "mod " << c.name;
        // The same control on the Pitch page: same place among the children.
        const auto index = mod.getIndexOfChildComponent (&c.control);
        ASSERT_GE (index, 0) << c.name;
        EXPECT_EQ (pitch.getChildComponent (index)->isVisible(), c.onPitch) << "pitch " << c.name;
    }

    // Shown through their tabs, as the user opens them.
    struct Page { const char* tabText; CCSelector& page; const char* file; };
    for (auto& p : { Page { "Mod", mod, "mod" }, Page { "Pitch", pitch, "pitch" } })
    {
        juce::TextButton* tab = nullptr;
        for (int i = 0; i < SelectorSelector::numTabs; ++i)
            if (panel->getTab (i).getButtonText() == p.tabText)
                tab = &panel->getTab (i);
        ASSERT_NE (tab, nullptr) << p.tabText;
        ASSERT_TRUE (clickButton (*tab));
        ASSERT_TRUE (p.page.isVisible());
        EXPECT_EQ (p.page.getBounds(), Rect (162, 2, 476, 396));

        state().setProperty (p.page.getLaneId() + ".n", "[[0.0, 0.5], [0.5, 0.1], [1.0, 0.5]]", nullptr);
        ASSERT_TRUE (dispatchUntil ([&p] { return p.page.envelope.getEnvelope().getNumNodes() == 3; }, 5000));
        const auto image = snapshot (p.page, p.file);

        // The Pitch page's bottom row is empty: nothing but the page's ground.
        const Rect bottomRow (10, 334, 456, 52);
        if (&p.page == &pitch)
            EXPECT_EQ (brightPixels (image, bottomRow), 0);
        else
            EXPECT_GT (brightPixels (image, bottomRow), 0);
    }
}

// A host restores its project on its own thread while the panel is open: the
// lane pages and the velocity page show the restored state once it is in
// place, and nothing they do writes the state, so the host saves what it
// restored.
TEST_F (PagesInThePanel, ARestoreFromTheHostsThreadIsShownByThePagesAndSavedAsItWas)
{
    // Before: lane 1 sends 9, lane 3 sends 5, lane 5 and the velocity have three nodes.
    const juce::String threeNodes ("[[0.1, 0.3], [0.4, 0.7], [0.9, 0.1]]");
    state().setProperty ("cc.1.cc", 9, nullptr);
    state().setProperty ("cc.3.cc", 5, nullptr);
    state().setProperty ("cc.5.n", threeNodes, nullptr);
    state().setProperty ("v.n", threeNodes, nullptr);
    setParameter ("cc.2.c", 10.0f);
    ASSERT_TRUE (runMessagesPostedSoFar());
    ASSERT_EQ (panel->getVelocitySelector().envelope.getEnvelope().getNumNodes(), 3);

    // The project: lane 1 keeps no number, lane 3 sends 42, two nodes on lane 5,
    // one on the velocity, lane 2's chance and the pitch lane's glide chance.
    auto other = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
    auto& saved = other->getValueTreeState();
    saved.state.setProperty ("cc.3.cc", 42, nullptr);
    saved.state.setProperty ("cc.5.n", "[[0.25, 0.5], [0.75, 0.125]]", nullptr);
    saved.state.setProperty ("v.n", "[[0.5, 0.25]]", nullptr);
    for (const auto& [id, value] : { std::pair<const char*, float> { "cc.2.c", 77.0f }, { "pitch.g", 33.0f } })
        saved.getParameter (id)->setValueNotifyingHost (saved.getParameter (id)->convertTo0to1 (value));
    const auto chunk = savedChunk (*other);

    ASSERT_TRUE (restoreOnHostThread (*processor, chunk));
    ASSERT_TRUE (runMessagesPostedSoFar());   // the curves place their nodes on the next message

    EXPECT_EQ (panel->getControllerLane (1).ccButton.getButtonText(), "Current CC: 16");
    EXPECT_EQ (panel->getControllerLane (3).ccButton.getButtonText(), "Current CC: 42");
    EXPECT_EQ (panel->getControllerLane (2).chanceSlider.getValue(), 77.0);
    EXPECT_EQ (panel->getPitchSelector().glideSlider.getValue(), 33.0);

    struct Curve { const char* name; DrawableEnvelope& editor; std::vector<juce::Point<double>> points; };
    const Curve curves[] = {
        { "lane 5", panel->getControllerLane (5).envelope.getEnvelope(), { { 0.25, 0.5 }, { 0.75, 0.125 } } },
        { "velocity", panel->getVelocitySelector().envelope.getEnvelope(), { { 0.5, 0.25 } } } };
    for (const auto& c : curves)
    {
        ASSERT_EQ (c.editor.getNumNodes(), (int) c.points.size()) << c.name;
        for (int i = 0; i < (int) c.points.size(); ++i)
        {
            // The nodes sit on whole pixels.
            EXPECT_NEAR (c.editor.getPoints()[i].x, c.points[(size_t) i].x, 1.0 / c.editor.getWidth()) << c.name;
            EXPECT_NEAR (c.editor.getPoints()[i].y, c.points[(size_t) i].y, 1.0 / c.editor.getHeight()) << c.name;
        }
    }

    EXPECT_EQ (chunkText (savedChunk (*processor)), chunkText (chunk));
}

TEST_F (PagesInThePanel, OpeningThePanelWritesNoLaneNumberOrCurve)
{
    // A state that names no lane's controller and has two curves.
    panel.reset();
    for (int lane = 1; lane <= SelectorSelector::numControllerLanes; ++lane)
        state().removeProperty ("cc." + juce::String (lane) + ".cc", nullptr);
    state().setProperty ("cc.5.n", "[[0.25, 0.5], [0.75, 0.125]]", nullptr);
    state().setProperty ("v.n", "[[0.5, 0.25]]", nullptr);
    ASSERT_TRUE (runMessagesPostedSoFar());

    PropertyCounter counter (state());
    panel = std::make_unique<SelectorSelector> (tree(), *processor);
    panel->setLookAndFeel (&panelLook);
    panel->setBounds (0, 0, 800, 400);
    ASSERT_TRUE (runMessagesPostedSoFar());
    ASSERT_EQ (panel->getControllerLane (5).envelope.getEnvelope().getNumNodes(), 2);

    juce::StringArray laneKeys;
    for (const auto& name : counter.names)
        if (name.endsWith (".cc") || name.endsWith (".w") || name.endsWith (".n"))
            laneKeys.add (name);
    EXPECT_EQ (laneKeys.joinIntoString (" "), "");
    for (int lane = 1; lane <= SelectorSelector::numControllerLanes; ++lane)
        EXPECT_FALSE (state().hasProperty ("cc." + juce::String (lane) + ".cc")) << lane;
}
