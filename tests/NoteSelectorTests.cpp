// The Notes page on a real processor's parameter tree, at the size the panel
// gives it (476 x 396): names, order, colours and places for a key; the chord
// being edited ("selC"); chord-slider edits; the two preset menus, their ids
// and texts and what each choice writes; a key change from another thread; and
// a scale chosen on the page reaching the next generated loop.

#include <gtest/gtest.h>

#include "HostThreadRestore.h"
#include "core/state/KeyList.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "editors/NoteSelector.h"
#include "CapturedMessages.h"
#include "ChordTexts.h"
#include "ScriptedPrompts.h"
#include "Snapshots.h"
#include "TestEnvironment.h"

#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <thread>

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;
    using Rect = juce::Rectangle<int>;

    const char* const pitchIds[] = { "n.c", "n.cs", "n.d", "n.ds", "n.e", "n.f", "n.fs", "n.g", "n.gs", "n.a", "n.as", "n.b" };

    // Key indices of the parameter "key".
    constexpr int cMajor = 0, dSharpMajor = 4, fMajor = 7, aMinor = 30;

    // At 476 x 396: inner area 456 x 376, upper area 320 high, strip from y 329
    // (57 high); twelve columns of 38 from x 10.
    constexpr int columnWidth = 38;
    Rect column (int k)   { return { 10 + k * columnWidth, 10, columnWidth, 290 }; }

    const juce::Colour natural (0xffffffff);
    const juce::Colour accidental (0xff828282);   // white darkened by 1/1.4 twice: 255 -> 182 -> 130

    /** Every item of a menu and its submenus, in order, submenu entries included. */
    std::vector<ScriptedPrompts::Item> allItems (const juce::PopupMenu& menu)
    {
        std::vector<ScriptedPrompts::Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu == nullptr && ! item.isSeparator)
                items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
        }
        return items;
    }

    class NoteSelectorTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (installInitPreset());
            processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect);
            lookAndFeel.foregroundColour = juce::Colour (0xff00dc96);   // the panel's accent
            open();
        }

        void TearDown() override
        {
            selector.reset();
            processor.reset();
        }

        void open()
        {
            selector = std::make_unique<NoteSelector> (processor->getStateOwner());
            selector->setLookAndFeel (&lookAndFeel);
            selector->setBounds (0, 0, 476, 396);
        }

        juce::AudioProcessorValueTreeState& tree()   { return processor->getValueTreeState(); }
        juce::ValueTree state()                      { return tree().state; }

        void setParameter (const juce::String& id, float raw)
        {
            auto* p = tree().getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (raw));
        }

        float normalised (const juce::String& id)   { return tree().getParameter (id)->getValue(); }

        /** Sets "key" and lets the selector's timer take it up, as it does within
            its interval: the selector reacts to the parameter only there. */
        void setKey (int index)
        {
            setParameter ("key", (float) index);
            if (selector != nullptr)
                selector->handlePendingWork();
        }

        /** Every pitch class at the same raw value, so that written zeros show. */
        void setAllPitchClasses (float raw)
        {
            for (auto* id : pitchIds)
                setParameter (id, raw);
        }

        /** Chord 3 with the given text, and selected. */
        void selectChord3 (const juce::String& text)
        {
            state().setProperty ("chord.3", text, nullptr);
            state().setProperty ("selC", 3, nullptr);
        }

        /** Opens the chord or scale menu as the user does and answers `id`. */
        void choose (juce::TextButton& button, int id)
        {
            // The menu asked is the sign that the click was carried out.
            prompts->menuAnswer = id;
            const auto asked = prompts->menus.size();
            button.triggerClick();
            ASSERT_TRUE (dispatchUntil ([this, asked] { return prompts->menus.size() > asked; }, 5000));
        }

        juce::String stateXml()   { return tree().copyState().toXmlString(); }

        /** The label in column k, left to right. */
        juce::Label* labelInColumn (int k)
        {
            for (auto& label : selector->noteLabels)
                if (label.getX() == 10 + k * columnWidth)
                    return &label;
            return nullptr;
        }

        ScopedTestFolders folders;
        std::optional<ScriptedPrompts> prompts { std::in_place };
        ZV3DigitalLookAndFeel lookAndFeel;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<NoteSelector> selector;
    };
}

//==============================================================================
TEST_F (NoteSelectorTest, NamesOrderColoursAndPlacesFollowTheKey)
{
    struct Case
    {
        int key;
        const char* keyName;
        int root;                 // pitch class of the leftmost column
        const char* columns;      // names left to right
    };

    const Case cases[] =
    {
        { cMajor,      "C Major",  0, "C,C#,D,D#,E,F,F#,G,G#,A,A#,B" },
        { fMajor,      "F Major",  5, "F,Gb,G,Ab,A,Bb,B,C,Db,D,Eb,E" },
        { dSharpMajor, "D# Major", 3, "Eb,E,F,Gb,G,Ab,A,Bb,B,C,Db,D" },
        { aMinor,      "A Minor",  9, "A,A#,B,C,C#,D,D#,E,F,F#,G,G#" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.keyName);
        ASSERT_EQ (getKeyName (c.key), c.keyName);
        setKey (c.key);

        const auto names = juce::StringArray::fromTokens (c.columns, ",", {});
        for (int k = 0; k < 12; ++k)
        {
            SCOPED_TRACE (names[k]);
            const auto p = (size_t) ((c.root + k) % 12);
            auto& label = selector->noteLabels[p];
            const bool isAccidental = names[k].length() == 2;

            EXPECT_EQ (label.getText(), names[k]);
            EXPECT_EQ (label.findColour (juce::Label::textColourId), isAccidental ? accidental : natural);
            EXPECT_EQ (label.getBounds(), Rect (10 + k * columnWidth, 300, columnWidth, 30));
            EXPECT_EQ (selector->noteSliders[p].getBounds(), column (k).reduced (5, 0));
            EXPECT_EQ (selector->chordSliders[p].getBounds(), column (k).reduced (5, 0));
            EXPECT_EQ (selector->noteSliders[p].getTooltip(), "Set the chance of a " + names[k] + " note occuring.");
            EXPECT_EQ (selector->chordSliders[p].getTooltip(), "Set the chance of a " + names[k] + " note occuring.");
        }

        EXPECT_EQ (selector->chordButton.getBounds(), Rect (14, 329, 224, 57));
        EXPECT_EQ (selector->scaleButton.getBounds(), Rect (242, 329, 224, 57));
    }
}

TEST_F (NoteSelectorTest, ButtonsAndNarrowColumns)
{
    EXPECT_EQ (selector->chordButton.getButtonText(), "Select Chord");
    EXPECT_EQ (selector->scaleButton.getButtonText(), "Select Scale");
    EXPECT_EQ (selector->chordButton.getTooltip(), "Set the probablity of notes using a preset chord.");
    EXPECT_EQ (selector->scaleButton.getTooltip(), "Set the probablity of notes using a preset scale.");
    EXPECT_TRUE (selector->chordButton.getTriggeredOnMouseDown());
    EXPECT_EQ (selector->chordButton.findColour (juce::TextButton::textColourOffId), natural);
    EXPECT_EQ (selector->scaleButton.findColour (juce::TextButton::textColourOnId), natural);

    // 140 wide: inner area 120, columns of 10; the sliders have no width left,
    // the labels keep the column's.
    selector->setBounds (0, 0, 140, 396);
    EXPECT_EQ (selector->noteSliders[0].getWidth(), 0);
    EXPECT_EQ (selector->chordSliders[11].getWidth(), 0);
    EXPECT_EQ (selector->noteLabels[11].getBounds(), Rect (120, 300, 10, 30));
}

//==============================================================================
TEST_F (NoteSelectorTest, SelectedChordChoosesWhatTheSlidersEdit)
{
    // Chord 3 with a text: its weights show, nothing is written.
    const auto text = chordText ({ 10, 0, 20, 0, 30, 0, 0, 40, 0, 0, 0, 0, 100, 960 });
    state().setProperty ("chord.3", text, nullptr);
    const auto before = stateXml();
    state().setProperty ("selC", 3, nullptr);

    EXPECT_EQ (selector->selectedChord, 3);
    const int weights[] = { 10, 0, 20, 0, 30, 0, 0, 40, 0, 0, 0, 0 };
    for (size_t k = 0; k < 12; ++k)
    {
        EXPECT_EQ (selector->chordSliders[k].getValue(), weights[k]) << k;
        EXPECT_TRUE (selector->chordSliders[k].isVisible());
        EXPECT_FALSE (selector->noteSliders[k].isVisible());
    }
    EXPECT_EQ (state()["chord.3"].toString(), text);
    auto expected = juce::ValueTree::fromXml (before);
    expected.setProperty ("selC", 3, nullptr);
    EXPECT_EQ (stateXml(), expected.toXmlString()) << "only selC changed";

    // Chord 5 has no text: the base chord and its parameters show, and the
    // page leaves "selC" as it is.
    state().setProperty ("selC", 5, nullptr);
    EXPECT_EQ ((int) state()["selC"], 5);
    EXPECT_EQ (selector->selectedChord, 0);
    for (size_t k = 0; k < 12; ++k)
    {
        EXPECT_TRUE (selector->noteSliders[k].isVisible());
        EXPECT_FALSE (selector->chordSliders[k].isVisible());
    }
    EXPECT_FALSE (state().hasProperty ("chord.5"));
}

TEST_F (NoteSelectorTest, AStateRestoredOnAHostThreadShowsItsSelectedChordAndKeepsIt)
{
    // The page shows the base chord; the saved state selects chord 3, which
    // only that state holds.
    ASSERT_EQ (selector->selectedChord, 0);
    Zelvanto3AudioProcessor saver (Flavour::midiEffect);
    auto saved = saver.getValueTreeState().state;
    saved.setProperty ("crds", "0,3", nullptr);
    saved.setProperty ("chord.3", chordText ({ 10, 0, 20, 0, 30, 0, 0, 40, 0, 0, 0, 0, 100, 960 }), nullptr);
    saved.setProperty ("selC", 3, nullptr);
    const auto chunk = savedChunk (saver);

    ASSERT_TRUE (restoreOnHostThread (*processor, chunk));

    EXPECT_EQ (selector->selectedChord, 3);
    EXPECT_TRUE (selector->chordSliders[0].isVisible());
    EXPECT_EQ (selector->chordSliders[7].getValue(), 40.0);
    EXPECT_EQ ((int) state()["selC"], 3);
    EXPECT_EQ (savedChunk (*processor), chunk);
}

TEST_F (NoteSelectorTest, ChordSliderEditWritesTheWholeChordKeepingItsStart)
{
    setAllPitchClasses (30.0f);
    selectChord3 (chordText ({ 10, 0, 20, 0, 30, 0, 0, 40, 0, 0, 0, 0, 100, 960 }));

    // A drag on E to 77.6 lands on the slider's step: 78.
    selector->chordSliders[4].setValue (77.6, juce::sendNotificationSync);
    EXPECT_EQ (state()["chord.3"].toString(), "10|0|20|0|78|0|0|40|0|0|0|0|148|960");

    // All at 0: the total is 1.
    for (auto& s : selector->chordSliders)
        s.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (state()["chord.3"].toString(), "0|0|0|0|0|0|0|0|0|0|0|0|1|960");

    for (auto* id : pitchIds)
        EXPECT_FLOAT_EQ (tree().getRawParameterValue (id)->load(), 30.0f) << id;
}

//==============================================================================
TEST_F (NoteSelectorTest, MenuIdsAndTextsFollowTheKey)
{
    struct Case
    {
        int key;
        const char* roots;     // the twelve root submenus
        const char* inKey;     // the seven chords of the key, ids 109 to 115
    };

    const Case cases[] =
    {
        { cMajor, "C,C#,D,D#,E,F,F#,G,G#,A,A#,B",
          "C Major (I),D Minor (II),E Minor (III),F Major (IV),G Major (V),A Minor (VI),B Dim (VII)" },
        { aMinor, "C,C#,D,D#,E,F,F#,G,G#,A,A#,B",
          "A Minor (I),B Dim (II),C Major (III),D Minor (IV),E Minor (V),F Major (VI),G Major (VII)" },
        { fMajor, "C,Db,D,Eb,E,F,Gb,G,Ab,A,Bb,B",
          "F Major (I),G Minor (II),A Minor (III),Bb Major (IV),C Major (V),D Minor (VI),E Dim (VII)" },
        { dSharpMajor, "C,Db,D,Eb,E,F,Gb,G,Ab,A,Bb,B",
          "Eb Major (I),F Minor (II),G Minor (III),Ab Major (IV),Bb Major (V),C Minor (VI),D Dim (VII)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (getKeyName (c.key));
        setKey (c.key);
        const auto roots = juce::StringArray::fromTokens (c.roots, ",", {});
        const auto inKey = juce::StringArray::fromTokens (c.inKey, ",", {});

        // What the buttons show: the chord menu's twelve roots, a separator and
        // "In Key"; the scale menu's twelve roots.
        prompts->menus.clear();
        choose (selector->chordButton, 0);
        choose (selector->scaleButton, 0);
        ASSERT_EQ (prompts->menus.size(), 2u);

        const auto& chordTop = prompts->menus[0];
        ASSERT_EQ (chordTop.size(), 14u);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (chordTop[(size_t) i].text, roots[i]);
        EXPECT_EQ (chordTop[13].text, "In Key");

        const auto& scaleTop = prompts->menus[1];
        ASSERT_EQ (scaleTop.size(), 12u);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ (scaleTop[(size_t) i].text, roots[i]);

        // Every item, submenus included: 108 root chords then the key's seven.
        const auto chords = allItems (selector->chordMenu);
        ASSERT_EQ (chords.size(), 115u);
        for (int i = 0; i < 115; ++i)
        {
            EXPECT_EQ (chords[(size_t) i].id, i + 1);
            EXPECT_TRUE (chords[(size_t) i].enabled);
            EXPECT_FALSE (chords[(size_t) i].ticked);
        }
        for (int d = 0; d < 7; ++d)
            EXPECT_EQ (chords[(size_t) (108 + d)].text, inKey[d]);

        const auto scales = allItems (selector->scaleMenu);
        ASSERT_EQ (scales.size(), 144u);
        for (int i = 0; i < 144; ++i)
            EXPECT_EQ (scales[(size_t) i].id, i + 1);

        // Entries as the menus carry them, without the numerals for the key's chords.
        EXPECT_EQ (selector->chordEntries[0], "Nothing");
        EXPECT_EQ (selector->scaleEntries[0], "Nothing");
        EXPECT_EQ (selector->chordEntries.size(), 116);
        EXPECT_EQ (selector->scaleEntries.size(), 145);
        EXPECT_EQ (selector->chordEntries[109], inKey[0].upToFirstOccurrenceOf (" (", false, false));
        for (int i = 0; i < 115; ++i)
            EXPECT_EQ (chords[(size_t) i].text.upToFirstOccurrenceOf (" (", false, false), selector->chordEntries[i + 1]);
        for (int i = 0; i < 144; ++i)
            EXPECT_EQ (scales[(size_t) i].text, selector->scaleEntries[i + 1]);
    }

    // Texts at hand-picked ids, in F Major's flat names.
    setKey (fMajor);
    const auto chords = allItems (selector->chordMenu);
    const auto scales = allItems (selector->scaleMenu);
    EXPECT_EQ (chords[0].text, "C Major");
    EXPECT_EQ (chords[11].text, "Db Dom7");            // id 12 = 1 + 9 x 1 + 2
    EXPECT_EQ (chords[63].text, "G Major");            // id 64 = 1 + 9 x 7
    EXPECT_EQ (chords[107].text, "B Fifth");           // id 108
    EXPECT_EQ (chords[62].text, "Gb Fifth");           // id 63 = 1 + 9 x 6 + 8
    EXPECT_EQ (scales[0].text, "C Major (Ionian)");
    EXPECT_EQ (scales[39].text, "Eb Dorian");          // id 40 = 1 + 12 x 3 + 3
    EXPECT_EQ (scales[52].text, "E Phryrgian");        // id 53 = 1 + 12 x 4 + 4
    EXPECT_EQ (scales[126].text, "Bb Lydian Flat 7");  // id 127 = 1 + 12 x 10 + 6
    EXPECT_EQ (scales[143].text, "B Pentatonic Minor");
}

//==============================================================================
TEST_F (NoteSelectorTest, ChoicesWriteTheChordBeingEdited)
{
    // Normalised weights C to B for the base chord; chord text for chord 3.
    struct Case
    {
        const char* name;
        bool scale;
        int id;
        bool chord3;
        std::array<float, 12> weights;   // base chord
        const char* text;                // chord 3
    };

    const Case cases[] =
    {
        { "C Major on the base chord", false, 1, false,
          { 1, 0, 0, 0, 0.4f, 0, 0, 0.7f, 0, 0, 0, 0 }, nullptr },
        { "D Dorian on the base chord", true, 1 + 12 * 2 + 3, false,
          { 0.5f, 0, 1, 0, 0.5f, 1, 0, 0.5f, 0, 1, 0, 0.5f }, nullptr },
        { "A Minor7 on the base chord", false, 1 + 9 * 9 + 4, false,
          { 0.4f, 0, 0, 0, 0.7f, 0, 0, 0.2f, 0, 1, 0, 0 }, nullptr },
        { "C Major on chord 3", false, 1, true, {},
          "127|0|0|0|50|0|0|88|0|0|0|0|265|480" },
        { "A Pentatonic Minor on chord 3", true, 1 + 12 * 9 + 11, true, {},
          "127|0|127|0|127|0|0|127|0|127|0|0|635|480" },
        { "Bb Dom7 on chord 3", false, 1 + 9 * 10 + 2, true, {},
          "0|0|50|0|0|88|0|0|25|0|127|0|290|480" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setAllPitchClasses (30.0f);
        state().setProperty ("selC", 0, nullptr);

        if (c.chord3)
            selectChord3 (chordText ({ 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 60, 480 }));

        choose (c.scale ? selector->scaleButton : selector->chordButton, c.id);

        if (c.chord3)
        {
            EXPECT_EQ (state()["chord.3"].toString(), juce::String (c.text));
            const auto chord = juce::StringArray::fromTokens (c.text, "|", {});
            for (size_t k = 0; k < 12; ++k)
            {
                EXPECT_EQ (selector->chordSliders[k].getValue(), chord[(int) k].getIntValue()) << k;
                EXPECT_TRUE (selector->chordSliders[k].isVisible());
            }
            for (auto* id : pitchIds)
                EXPECT_FLOAT_EQ (tree().getRawParameterValue (id)->load(), 30.0f) << id;
        }
        else
        {
            for (size_t k = 0; k < 12; ++k)
            {
                EXPECT_NEAR (normalised (pitchIds[k]), c.weights[k], 1.0e-6f) << pitchIds[k];
                EXPECT_NEAR (selector->noteSliders[k].getValue(), c.weights[k] * 127.0f, 1.0e-3f) << k;
            }
            // The engine mirrors the base chord: 0.7 is 88.9, 0.4 50.8 as parameters.
            EXPECT_TRUE (state().hasProperty ("chord.0"));
        }
    }
}

TEST_F (NoteSelectorTest, AKeyChordActsAsTheSameChordFromItsRoot)
{
    // In C Major, "G Major (V)" (113) against "G Major" (64), on both targets.
    for (const bool chord3 : { false, true })
    {
        SCOPED_TRACE (chord3 ? "chord 3" : "base chord");
        juce::StringArray results;

        for (const int id : { 113, 64 })
        {
            setAllPitchClasses (30.0f);
            state().setProperty ("selC", 0, nullptr);
            if (chord3)
                selectChord3 (chordText ({ 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 60, 0 }));

            choose (selector->chordButton, id);

            juce::StringArray values;
            for (auto* p : pitchIds)
                values.add (juce::String (normalised (p), 7));
            values.add (state()["chord.3"].toString());
            results.add (values.joinIntoString (" "));
        }

        EXPECT_EQ (results[0], results[1]);
        if (chord3)
            EXPECT_EQ (state()["chord.3"].toString(), "0|0|88|0|0|0|0|127|0|0|0|50|265|0");   // G, B, D
        else
            EXPECT_NEAR (normalised ("n.g"), 1.0f, 1.0e-6f);
    }
}

TEST_F (NoteSelectorTest, ADismissedMenuWritesNothing)
{
    setAllPitchClasses (30.0f);

    for (const bool chord3 : { false, true })
    {
        if (chord3)
            selectChord3 (chordText ({ 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 60, 0 }));

        const auto before = stateXml();
        choose (selector->chordButton, 0);
        choose (selector->scaleButton, 0);
        EXPECT_EQ (stateXml(), before);
    }

    // A result for a selector that is gone is dropped as well.
    NoteSelector::chordMenuCallback (1, nullptr);
    NoteSelector::scaleMenuCallback (1, nullptr);
    for (auto* id : pitchIds)
        EXPECT_FLOAT_EQ (tree().getRawParameterValue (id)->load(), 30.0f) << id;
}

TEST_F (NoteSelectorTest, AnEntryWithoutAKnownRootIsReportedAndWritesNothing)
{
    CapturedMessages seen { processor->getNotifications() };
    setAllPitchClasses (30.0f);
    const auto before = stateXml();

    // No entry there: its text is empty, and so is its root.
    NoteSelector::chordMenuCallback (500, selector.get());
    NoteSelector::scaleMenuCallback (500, selector.get());

    EXPECT_EQ (seen.messages, juce::StringArray ({ "ERROR: Error working out the chord root key for !",
                                                "ERROR: Error working out the scale root key for !" }));
    EXPECT_EQ (stateXml(), before);
}

TEST_F (NoteSelectorTest, AKeyChangeClosesAnOpenMenuWithoutApplyingIt)
{
    // The menu stays open as a user leaves it before choosing; what it would
    // answer after the key change is never asked.
    prompts->keepMenusOpen = true;
    setAllPitchClasses (30.0f);
    const auto before = stateXml();

    for (auto* button : { &selector->chordButton, &selector->scaleButton })
    {
        button->triggerClick();
        ASSERT_TRUE (dispatchUntil ([this] { return ! prompts->openMenus.empty(); }, 5000));

        setKey (fMajor);
        EXPECT_TRUE (prompts->openMenus.empty()) << "the key change closes the open menu";
        setKey (cMajor);
    }

    EXPECT_EQ (stateXml(), before);
}

//==============================================================================
TEST_F (NoteSelectorTest, KeyChangeOnAnotherThreadIsTakenUpOnTheMessageThread)
{
    const auto labelsLeftToRight = [this]
    {
        juce::StringArray names;
        for (int k = 0; k < 12; ++k)
            names.add (labelInColumn (k) != nullptr ? labelInColumn (k)->getText() : juce::String ("?"));
        return names.joinIntoString (",");
    };

    ASSERT_EQ (labelsLeftToRight(), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    state().setProperty ("chord.3", chordText ({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 78, 0 }), nullptr);

    // The host's automation thread changes the key (and a restore announces a
    // chord) while the message thread waits for that thread and dispatches
    // nothing. A listener that waited for the message thread would never return.
    std::promise<void> finished;
    auto done = finished.get_future();
    std::thread automation ([this, &finished]
    {
        auto* key = tree().getParameter ("key");
        key->setValueNotifyingHost (key->convertTo0to1 ((float) fMajor));
        state().setProperty ("selC", 3, nullptr);
        finished.set_value();
    });

    const bool returned = done.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    EXPECT_TRUE (returned) << "the key change waited for the message thread";
    if (! returned)
        dispatchUntil ([&done] { return done.wait_for (std::chrono::seconds (0)) == std::future_status::ready; });
    automation.join();

    // Nothing of the page was touched on that thread.
    EXPECT_EQ (labelsLeftToRight(), "C,C#,D,D#,E,F,F#,G,G#,A,A#,B");
    EXPECT_EQ (selector->chordEntries[109], "C Major");
    EXPECT_TRUE (selector->noteSliders[0].isVisible());

    // The timer takes it up on the message thread.
    selector->handlePendingWork();
    EXPECT_EQ (labelsLeftToRight(), "F,Gb,G,Ab,A,Bb,B,C,Db,D,Eb,E");
    EXPECT_EQ (selector->noteLabels[10].getText(), "Bb");
    const auto inKey = allItems (selector->inKeyMenu);
    ASSERT_EQ (inKey.size(), 7u);
    EXPECT_EQ (inKey[0].text, "F Major (I)");
    EXPECT_EQ (inKey[3].text, "Bb Major (IV)");
    EXPECT_EQ (selector->scaleEntries[1 + 12 * 10], "Bb Major (Ionian)");
    EXPECT_EQ (selector->selectedChord, 3);
    EXPECT_TRUE (selector->chordSliders[0].isVisible());
    EXPECT_EQ (selector->chordSliders[11].getValue(), 12.0);

    // Taken up once: the next tick has nothing to do.
    selector->noteLabels[0].setText ("x", juce::dontSendNotification);
    selector->handlePendingWork();
    EXPECT_EQ (selector->noteLabels[0].getText(), "x");
}

//==============================================================================
TEST_F (NoteSelectorTest, AChosenScaleGovernsTheNextGeneratedLoop)
{
    // Dense enough for many notes in four beats, one at a time.
    for (auto* id : { "l.sq", "l.q" })
        setParameter (id, 100.0f);
    setParameter ("l.rest", 0.0f);
    setParameter ("p.1", 127.0f);
    setParameter ("looplength", 4.0f);
    state().setProperty ("selC", 0, nullptr);

    const auto generate = [this]
    {
        const auto before = processor->getLoopStore().getHistorySize();
        setParameter ("generate", 1.0f);
        EXPECT_TRUE (processor->getLoopGenerator().waitUntilIdle (10000));
        setParameter ("generate", 0.0f);
        EXPECT_EQ (processor->getLoopStore().getHistorySize(), before + 1);

        std::multiset<int> pitchClasses;
        for (const auto* e : processor->getLoopStore().getCurrent()->toSequence())
            if (e->message.isNoteOn())
                pitchClasses.insert (e->message.getNoteNumber() % 12);
        return pitchClasses;
    };

    const auto firstLoop = generate();
    ASSERT_FALSE (firstLoop.empty());

    // E Pentatonic Minor: E, G, A, B, D.
    choose (selector->scaleButton, 1 + 12 * 4 + 11);
    const auto loop = generate();
    ASSERT_GE (loop.size(), 8u);

    const std::set<int> scale { 4, 7, 9, 11, 2 };
    std::set<int> seen;
    for (auto pc : loop)
    {
        EXPECT_EQ (scale.count (pc), 1u) << "pitch class " << pc << " is not in E Pentatonic Minor";
        seen.insert (pc);
    }
    EXPECT_GE (seen.size(), 2u);
    EXPECT_NE (std::set<int> (firstLoop.begin(), firstLoop.end()), seen);
}

//==============================================================================
TEST_F (NoteSelectorTest, Snapshot)
{
    setKey (fMajor);
    choose (selector->scaleButton, 1 + 12 * 5);   // F Major (Ionian)
    const auto image = selector->createComponentSnapshot (selector->getLocalBounds(), true, 1.0f);
    Snapshots::writePng (image, "editors/NoteSelector-FMajor.png");

    // Green outline, dark background between the columns' sliders.
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (0, 200), juce::Colour (0xff00dc96), 8));
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (475, 200), juce::Colour (0xff00dc96), 8));
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (11, 150), juce::Colour (0xff1d1d1d), 8));

    // F (column 0) is full, Gb (column 1) empty, G (column 2) half full.
    const auto accent = juce::Colour (0xff00dc96);
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (29, 20), accent, 8));
    EXPECT_FALSE (Snapshots::near (image.getPixelAt (67, 20), accent, 8));
    EXPECT_FALSE (Snapshots::near (image.getPixelAt (67, 280), accent, 8));
    EXPECT_FALSE (Snapshots::near (image.getPixelAt (105, 100), accent, 8));
    EXPECT_TRUE (Snapshots::near (image.getPixelAt (105, 250), accent, 8));

    selectChord3 (chordText ({ 127, 0, 63, 0, 127, 63, 0, 127, 0, 63, 0, 63, 633, 0 }));
    const auto chordImage = selector->createComponentSnapshot (selector->getLocalBounds(), true, 1.0f);
    Snapshots::writePng (chordImage, "editors/NoteSelector-Chord3.png");
}
