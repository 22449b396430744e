// The sequence section with the real processor: the regenerate menu, the
// history buttons, the enable rules per loop mode, the loop length's snap and
// label, and the key combo. Timers are driven by calling them; menus are
// answered through the prompts seam.

#include "SequenceSectionFixture.h"
#include "ButtonClicks.h"
#include "HostThreadRestore.h"
#include "MouseEvents.h"
#include "Snapshots.h"
#include "core/state/KeyList.h"

#include <functional>

namespace
{
    using Message = juce::MidiMessage;

    /** What of an event a regeneration of some part must leave alone; empty
        for an event of that part. */
    using Mask = std::function<juce::String (const Message&)>;

    juce::String whole (const Message& m)
    {
        return juce::String::toHexString (m.getRawData(), m.getRawDataSize()) + "@" + juce::String (m.getTimeStamp());
    }

    /** The events of `loop` as `mask` sees them, sorted (events of one tick may
        change places). */
    juce::StringArray masked (const juce::MidiMessageSequence& loop, const Mask& mask)
    {
        juce::StringArray out;
        for (const auto* holder : loop)
        {
            const auto text = mask (holder->message);
            if (text.isNotEmpty())
                out.add (text);
        }
        out.sort (false);
        return out;
    }

    Mask withoutController (int controller)
    {
        return [controller] (const Message& m) { return m.isControllerOfType (controller) ? juce::String() : whole (m); };
    }

    const Mask withoutPitchBends = [] (const Message& m) { return m.isPitchWheel() ? juce::String() : whole (m); };

    const Mask withoutAnyController = [] (const Message& m)
    {
        return m.isController() || m.isPitchWheel() ? juce::String() : whole (m);
    };

    const Mask notesWithoutPitch = [] (const Message& m)
    {
        if (m.isNoteOn())
            return "on v" + juce::String (m.getVelocity()) + "@" + juce::String (m.getTimeStamp());
        if (m.isNoteOff())
            return "off@" + juce::String (m.getTimeStamp());
        return whole (m);
    };

    const Mask notesWithoutVelocity = [] (const Message& m)
    {
        if (m.isNoteOn())
            return "on " + juce::String (m.getNoteNumber()) + "@" + juce::String (m.getTimeStamp());
        return whole (m);
    };
}

class SequenceSectionTest  : public SequenceSectionFixture {};

TEST_F (SequenceSectionTest, eachRegenerateItemAddsOneHistoryEntryAndChangesOnlyItsPart)
{
    // Lanes 1 to 8 send controllers 21 to 28; every lane always draws a value.
    for (int lane = 1; lane <= 8; ++lane)
        state().setProperty ("cc." + juce::String (lane) + ".cc", 20 + lane, nullptr);
    for (auto* id : { "cc.1.c", "cc.2.c", "cc.3.c", "cc.4.c", "cc.5.c", "cc.6.c", "cc.7.c", "cc.8.c", "mod.c", "pitch.c" })
        setParameter (id, 127.0f);

    juce::String text = "NOn:60:100:0|NOff:60:480|NOn:64:80:960|NOff:64:1440|CC:1:5:0|P:8192:0";
    for (int lane = 1; lane <= 8; ++lane)
        text << "|CC:" << (20 + lane) << ":10:0";
    const auto base = sequenceFromString (text);

    struct Case { int item; juce::String text; Mask unchanged; };
    const Case cases[] = {
        { 1, "CC 1", withoutController (21) }, { 2, "CC 2", withoutController (22) },
        { 3, "CC 3", withoutController (23) }, { 4, "CC 4", withoutController (24) },
        { 5, "CC 5", withoutController (25) }, { 6, "CC 6", withoutController (26) },
        { 7, "CC 7", withoutController (27) }, { 8, "CC 8", withoutController (28) },
        { 9, "Modulation", withoutController (1) }, { 10, "Pitch Bend", withoutPitchBends },
        { 11, "All CC", withoutAnyController }, { 12, "Notes", notesWithoutPitch },
        { 13, "Velocity", notesWithoutVelocity },
    };

    for (const auto& c : cases)
    {
        processor->setMidiClip (base, true);
        const auto before = historySize();

        prompts.menuAnswer = c.item;
        section->timerCallback();
        ASSERT_TRUE (clickButton (section->regenerateButton)) << c.text;

        const auto& asked = prompts.menus.back();
        ASSERT_EQ (asked.size(), 13u);
        EXPECT_EQ (asked[(size_t) c.item - 1].text, c.text);
        EXPECT_TRUE (asked[(size_t) c.item - 1].enabled && ! asked[(size_t) c.item - 1].ticked);

        EXPECT_EQ (historySize(), before + 1) << c.text;
        EXPECT_FALSE (processor->isGeneratingLoop()) << c.text;

        const auto after = processor->getLoopStore().getCurrent()->toSequence();
        EXPECT_EQ (masked (after, c.unchanged), masked (base, c.unchanged)) << c.text;
        EXPECT_EQ (loopToString (*processor->getLoopStore().getHistoryEntry (historySize() - 1)), currentLoopText());
    }

    // A dismissed menu changes nothing.
    const auto loopBefore = currentLoopText();
    const auto before = historySize();
    prompts.menuAnswer = 0;
    ASSERT_TRUE (clickButton (section->regenerateButton));
    EXPECT_EQ (historySize(), before);
    EXPECT_EQ (currentLoopText(), loopBefore);
}

TEST_F (SequenceSectionTest, prevAndNextWalkTheHistoryWithoutAddingToItAndFollowItsEnds)
{
    for (auto* loop : { "NOn:60:100:0|NOff:60:960", "NOn:62:100:0|NOff:62:960", "NOn:64:100:0|NOff:64:960" })
        processor->setMidiClip (sequenceFromString (loop), true);

    struct Step { juce::Button* click; int index; const char* note; bool prevEnabled, nextEnabled; };
    const Step steps[] = {
        { nullptr,                  2, "64", true,  false },
        { &section->prevButton,     1, "62", true,  true  },
        { &section->prevButton,     0, "60", false, true  },
        { &section->nextButton,     1, "62", true,  true  },
        { &section->nextButton,     2, "64", true,  false },
    };

    for (const auto& s : steps)
    {
        if (s.click != nullptr)
        {
            ASSERT_TRUE (clickButton (*s.click)) << s.index;
        }
        section->timerCallback();

        EXPECT_EQ (processor->getLoopStore().getHistoryIndex(), s.index);
        EXPECT_EQ (historySize(), 3);
        EXPECT_TRUE (currentLoopText().startsWith (juce::String ("NOn:") + s.note + ":")) << currentLoopText();
        EXPECT_EQ (section->prevButton.isEnabled(), s.prevEnabled) << s.index;
        EXPECT_EQ (section->nextButton.isEnabled(), s.nextEnabled) << s.index;
    }

    // One entry or none: both stay disabled.
    auto single = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
    SequenceSection lone (single->getValueTreeState(), *single);
    lone.stopTimer();
    single->setMidiClip (sequenceFromString ("NOn:60:100:0|NOff:60:960"), true);
    lone.timerCallback();
    EXPECT_FALSE (lone.prevButton.isEnabled());
    EXPECT_FALSE (lone.nextButton.isEnabled());
}

TEST_F (SequenceSectionTest, outsideLoopModeTheLoopControlsAndEverySlotAreDisabled)
{
    state().setProperty ("clip.2", "NOn:60:100:0|NOff:60:960", nullptr);
    section = nullptr;   // the slots read their clips when they are made
    section = std::make_unique<SequenceSection> (processor->getValueTreeState(), *processor);
    stopTimers();
    for (auto* loop : { "NOn:60:100:0|NOff:60:960", "NOn:62:100:0|NOff:62:960" })
        processor->setMidiClip (sequenceFromString (loop), true);

    for (const auto mode : { 1.0f, 2.0f, 3.0f, 0.0f })
    {
        setParameter ("loopMode", mode);
        section->timerCallback();

        const auto loop = mode == 0.0f;
        EXPECT_EQ (section->generateButton.isEnabled(), loop) << mode;
        EXPECT_EQ (section->regenerateButton.isEnabled(), loop) << mode;
        EXPECT_EQ (section->prevButton.isEnabled(), loop) << mode;
        EXPECT_FALSE (section->nextButton.isEnabled()) << mode;
        EXPECT_EQ (slot (2).isEnabled(), loop) << mode;
        EXPECT_EQ (slot (2).inactive, ! loop) << mode;
        EXPECT_FALSE (slot (1).isEnabled()) << mode;   // empty
    }
}

TEST_F (SequenceSectionTest, theSnapSetsTheSliderRangeAndWholeBarsAndTheLabelShowsBarsAndBeats)
{
    // Right after construction: whole bars of four, whatever the snap says.
    EXPECT_EQ (section->loopLengthSlider.getMinimum(), 4.0);
    EXPECT_EQ (section->loopLengthSlider.getInterval(), 4.0);

    // The user's click on the snap toggle; a click that turns the snap on cuts
    // the length down to whole bars.
    struct Case { int nume; float length; bool snap; float expectedLength; double min, interval; const char* label; };
    const Case cases[] = {
        { 4, 6.0f,  false, 6.0f,  1.0, 1.0, "Loop Length: 1 . 2" },
        { 4, 3.0f,  false, 3.0f,  1.0, 1.0, "Loop Length: 0 . 3" },
        { 4, 16.0f, false, 16.0f, 1.0, 1.0, "Loop Length: 4 . 0" },
        { 3, 7.0f,  true,  6.0f,  3.0, 3.0, "Loop Length: 2 . 0" },
        { 3, 2.0f,  true,  3.0f,  3.0, 3.0, "Loop Length: 1 . 0" },
        { 0, 6.0f,  true,  4.0f,  4.0, 4.0, "Loop Length: 1 . 0" },   // an old state's 0 counts as 4
        { -2, 6.0f, false, 6.0f,  1.0, 1.0, "Loop Length: 1 . 2" },
    };

    for (const auto& c : cases)
    {
        if (section->snapToggle.getToggleState())
        {
            ASSERT_TRUE (clickButton (section->snapToggle));
        }
        ASSERT_EQ (parameter ("snaplooplength"), 0.0f);
        state().setProperty ("nume", c.nume, nullptr);
        setParameter ("looplength", c.length);
        if (c.snap)
        {
            ASSERT_TRUE (clickButton (section->snapToggle));
        }

        EXPECT_EQ (parameter ("snaplooplength"), c.snap ? 1.0f : 0.0f);
        EXPECT_EQ (parameter ("looplength"), c.expectedLength) << c.nume << " " << c.length;

        section->timerCallback();
        EXPECT_EQ (section->loopLengthSlider.getMinimum(), c.min) << c.nume << " " << c.length;
        EXPECT_EQ (section->loopLengthSlider.getMaximum(), 128.0);
        EXPECT_EQ (section->loopLengthSlider.getInterval(), c.interval) << c.nume << " " << c.length;
        EXPECT_EQ (section->loopLengthSlider.getValue(), c.expectedLength) << c.nume << " " << c.length;
        EXPECT_EQ (section->loopLengthLabel.getText(), c.label) << c.nume << " " << c.length;
    }
}

// The window opens with the snap off, so the slider still has its first steps
// of four beats when the user's first click turns the snap on: the loop length
// becomes whole bars of the state's numerator all the same (one bar at least),
// and the slider shows the length, not its old steps' rounding of it.
TEST_F (SequenceSectionTest, theFirstClickOnTheSnapInAWindowOpenedWithoutItCutsToWholeBarsOfTheNumerator)
{
    struct Case { int nume; float length; float expected; };
    const Case cases[] = { { 3, 7.0f, 6.0f }, { 3, 5.0f, 3.0f }, { 3, 2.0f, 3.0f },
                           { 6, 13.0f, 12.0f }, { 5, 11.0f, 10.0f }, { 4, 6.0f, 4.0f },
                           // Whole bars already: nothing to write, and the slider shows them.
                           { 3, 6.0f, 6.0f }, { 3, 18.0f, 18.0f }, { 5, 10.0f, 10.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.nume) + " / " + juce::String (c.length));
        section.reset();
        setParameter ("snaplooplength", 0.0f);
        setParameter ("looplength", c.length);
        state().setProperty ("nume", c.nume, nullptr);
        ASSERT_TRUE (runMessagesPostedSoFar());

        section = std::make_unique<SequenceSection> (processor->getValueTreeState(), *processor);
        section->setBounds (0, 0, 800, 280);
        stopTimers();
        ASSERT_FALSE (section->snapToggle.getToggleState());

        ASSERT_TRUE (clickButton (section->snapToggle));
        EXPECT_EQ (parameter ("snaplooplength"), 1.0f);
        EXPECT_EQ (parameter ("looplength"), c.expected);
        EXPECT_EQ (section->loopLengthSlider.getValue(), (double) c.expected);
        EXPECT_EQ (section->loopLengthSlider.getMinimum(), (double) c.nume);
        EXPECT_EQ (section->loopLengthSlider.getInterval(), (double) c.nume);

        section->timerCallback();
        ASSERT_TRUE (runMessagesPostedSoFar());
        EXPECT_EQ (parameter ("looplength"), c.expected);
        EXPECT_EQ (section->loopLengthSlider.getValue(), (double) c.expected);
    }

    // The last case as the window shows it: 10 beats of 5, two whole bars.
    section->setLookAndFeel (&lookAndFeel);
    Snapshots::writePng (section->createComponentSnapshot (section->getLocalBounds(), true, 1.0f),
                         "sequence/section-snapped-from-a-window-opened-without.png");
    section->setLookAndFeel (nullptr);
    EXPECT_EQ (section->loopLengthLabel.getText(), "Loop Length: 2 . 0");
}

// "Prev" and "Next" follow the history from the moment the section is made,
// before its timer has ticked once.
TEST_F (SequenceSectionTest, prevAndNextFollowTheHistoryAsSoonAsTheSectionIsMade)
{
    struct Case { int loops; int shownIndex; int mode; bool prevEnabled, nextEnabled; };
    const Case cases[] = { { 0, -1, 0, false, false },
                           { 1, -1, 0, false, false },
                           { 3, -1, 0, true,  false },
                           { 3, 0,  0, false, true  },
                           { 3, 1,  0, true,  true  },
                           { 3, 1,  1, false, false } };   // Freestyle

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.loops) + " loops at " + juce::String (c.shownIndex) + ", mode " + juce::String (c.mode));
        section.reset();
        processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
        ProcessorProbe::stopFollowHostTimer (*processor);
        for (int n = 0; n < c.loops; ++n)
            processor->setMidiClip (sequenceFromString ("NOn:" + juce::String (60 + n) + ":100:0|NOff:60:960"), true);
        if (c.shownIndex >= 0)
            processor->stepHistory (c.shownIndex - (c.loops - 1));   // back from the newest, as Prev does
        setParameter ("loopMode", (float) c.mode);

        section = std::make_unique<SequenceSection> (processor->getValueTreeState(), *processor);
        stopTimers();

        EXPECT_EQ (section->prevButton.isEnabled(), c.prevEnabled);
        EXPECT_EQ (section->nextButton.isEnabled(), c.nextEnabled);

        if (c.loops == 3 && c.shownIndex == 0 && c.mode == 0)
        {
            section->setLookAndFeel (&lookAndFeel);
            section->setBounds (0, 0, 800, 280);
            Snapshots::writePng (section->createComponentSnapshot (section->getLocalBounds(), true, 1.0f),
                                 "sequence/section-history-at-first-when-made.png");
            section->setLookAndFeel (nullptr);
        }
    }
}

// The host turns the snap on while the window exists, on its own thread or on
// the message thread: the length goes down to whole bars of the numerator (one
// bar at least), as the user's click does, and the slider takes the bars' steps.
TEST_F (SequenceSectionTest, theHostsSnapCutsTheLengthToWholeBarsOnEitherThread)
{
    struct Case { int nume; float length; float expected; const char* label; };
    const Case cases[] = { { 3, 7.0f, 6.0f, "Loop Length: 2 . 0" },
                           { 4, 6.0f, 4.0f, "Loop Length: 1 . 0" },
                           { 3, 2.0f, 3.0f, "Loop Length: 1 . 0" },
                           { 5, 10.0f, 10.0f, "Loop Length: 2 . 0" } };

    for (const auto onHostThread : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.nume) + " / " + juce::String (c.length) + (onHostThread ? ", host's thread" : ", message thread"));
            setParameter ("snaplooplength", 0.0f);
            state().setProperty ("nume", c.nume, nullptr);
            setParameter ("looplength", c.length);
            section->timerCallback();
            ASSERT_EQ (section->loopLengthSlider.getInterval(), 1.0);

            if (onHostThread)
            {
                std::thread host ([this] { setParameter ("snaplooplength", 1.0f); });
                host.join();
                EXPECT_EQ (section->loopLengthSlider.getInterval(), 1.0);   // no component touched off the message thread
            }
            else
            {
                setParameter ("snaplooplength", 1.0f);
                EXPECT_EQ (parameter ("looplength"), c.expected);         // at once
            }

            section->timerCallback();
            ASSERT_TRUE (runMessagesPostedSoFar());
            section->timerCallback();

            EXPECT_EQ (parameter ("looplength"), c.expected);
            EXPECT_TRUE (section->snapToggle.getToggleState());
            EXPECT_EQ (section->loopLengthSlider.getMinimum(), (double) c.nume);
            EXPECT_EQ (section->loopLengthSlider.getInterval(), (double) c.nume);
            EXPECT_EQ (section->loopLengthSlider.getValue(), (double) c.expected);
            EXPECT_EQ (section->loopLengthLabel.getText(), c.label);
        }
    }
}

// The host's snap is waiting for the timer when a restore comes: the restored
// length stays as it was saved.
TEST_F (SequenceSectionTest, aRestoreAfterTheHostsSnapOnItsThreadKeepsTheSavedLength)
{
    auto other = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
    ProcessorProbe::stopFollowHostTimer (*other);
    for (const auto& [id, value] : { std::pair<const char*, float> { "snaplooplength", 1.0f }, { "looplength", 7.0f } })
    {
        auto* p = other->getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    other->getValueTreeState().state.setProperty ("nume", 4, nullptr);
    const auto chunk = savedChunk (*other);

    setParameter ("snaplooplength", 0.0f);
    setParameter ("looplength", 6.0f);
    state().setProperty ("nume", 4, nullptr);
    section->timerCallback();

    std::thread host ([this] { setParameter ("snaplooplength", 1.0f); });
    host.join();
    ASSERT_TRUE (restoreOnHostThread (*processor, chunk));

    for (int tick = 0; tick < 200 / SequenceSection::timerIntervalMs; ++tick)
    {
        section->timerCallback();
        ASSERT_TRUE (runMessagesPostedSoFar());
    }

    EXPECT_EQ (parameter ("looplength"), 7.0f);
    EXPECT_EQ (parameter ("snaplooplength"), 1.0f);
    EXPECT_EQ (section->loopLengthLabel.getText(), "Loop Length: 1 . 3");
    EXPECT_EQ (chunkText (savedChunk (*processor)), chunkText (chunk));
}

// A host restores its project on a thread of its own while the window exists,
// shown or only created (some hosts make the editor long before they show it).
// The state has the snap on and a loop of one beat, which is no whole bar: the
// section shows it and writes nothing, so the host saves what it restored.
TEST_F (SequenceSectionTest, aRestoreFromTheHostsThreadIsShownAndSavedAsItWas)
{
    auto other = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
    ProcessorProbe::stopFollowHostTimer (*other);
    const auto setOn = [&other] (const char* id, float value)
    {
        auto* p = other->getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    };
    setOn ("snaplooplength", 1.0f);
    setOn ("looplength", 1.0f);
    setOn ("key", 5.0f);   // "Eb Major"
    other->getValueTreeState().state.setProperty ("nume", 3, nullptr);
    const auto chunk = savedChunk (*other);

    // At once: not a message has run since the window was made. After the
    // user's click: the slider moves by beats when the restore comes.
    struct Case { const char* name; bool shown, snapTurnedOff; };
    const Case cases[] = { { "created, not shown, at once", false, false },
                           { "created, not shown, after the user's click", false, true },
                           { "shown, at once", true, false },
                           { "shown, after the user's click", true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (c.shown && juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            continue;

        // What the window opens on: the snap on, six beats, the first key.
        setParameter ("snaplooplength", 1.0f);
        setParameter ("looplength", 6.0f);
        setParameter ("key", 0.0f);
        state().setProperty ("nume", 4, nullptr);
        ASSERT_TRUE (runMessagesPostedSoFar());

        section = std::make_unique<SequenceSection> (processor->getValueTreeState(), *processor);
        section->setBounds (0, 0, 800, 280);
        stopTimers();
        if (c.shown)
        {
            section->setVisible (true);
            section->addToDesktop (0);
        }

        if (c.snapTurnedOff)
        {
            ASSERT_TRUE (clickButton (section->snapToggle));
            ASSERT_EQ (section->loopLengthSlider.getInterval(), 1.0);
        }

        ASSERT_TRUE (restoreOnHostThread (*processor, chunk));

        // A fifth of a second of both timers, and whatever they post.
        for (int tick = 0; tick < 200 / SequenceSection::timerIntervalMs; ++tick)
        {
            section->timerCallback();
            view().timerCallback();
            ASSERT_TRUE (runMessagesPostedSoFar());
        }

        EXPECT_EQ (parameter ("looplength"), 1.0f);
        EXPECT_EQ (parameter ("snaplooplength"), 1.0f);
        EXPECT_EQ (parameter ("key"), 5.0f);
        EXPECT_TRUE (section->snapToggle.getToggleState());
        EXPECT_EQ (section->loopLengthLabel.getText(), "Loop Length: 0 . 1");
        EXPECT_EQ (section->loopLengthSlider.getMinimum(), 3.0);
        EXPECT_EQ (section->loopLengthSlider.getInterval(), 3.0);
        EXPECT_EQ (section->keyCombo.getSelectedId(), 6);
        EXPECT_EQ (chunkText (savedChunk (*processor)), chunkText (chunk));

        // The user's click on the toggle (off, then on) is what cuts the length: one bar of three.
        ASSERT_TRUE (clickButton (section->snapToggle));
        EXPECT_EQ (parameter ("looplength"), 1.0f);
        ASSERT_TRUE (clickButton (section->snapToggle));
        EXPECT_EQ (parameter ("looplength"), 3.0f);

        if (c.shown)
            section->removeFromDesktop();
    }
}

TEST_F (SequenceSectionTest, theKeyComboListsTheThirtyFourKeysAndIsBoundToKey)
{
    auto& combo = section->keyCombo;
    ASSERT_EQ (combo.getNumItems(), KeyList::numKeys);
    EXPECT_EQ (combo.getItemText (0), "C Major");
    EXPECT_EQ (combo.getItemText (33), "B Minor");

    setParameter ("key", 5.0f);
    pump();
    EXPECT_EQ (combo.getSelectedId(), 6);
    EXPECT_EQ (combo.getText(), "Eb Major");

    // The popup ticks the selected key; a choice goes to the parameter.
    prompts.menuAnswer = 19;   // "C# Minor"
    combo.showPopup();
    const auto& items = prompts.menus.back();
    ASSERT_EQ (items.size(), (size_t) KeyList::numKeys);
    for (const auto& item : items)
        EXPECT_EQ (item.ticked, item.id == 6) << item.id;

    ASSERT_TRUE (dispatchUntil ([&] { return parameter ("key") == 18.0f; }, 5000));
    EXPECT_EQ (combo.getText(), "C# Minor");

    // A combo without items shows one disabled "Empty".
    KeyCombo empty;
    prompts.menuAnswer = 0;
    empty.showPopup();
    const auto& none = prompts.menus.back();
    ASSERT_EQ (none.size(), 1u);
    EXPECT_EQ (none[0].text, "Empty");
    EXPECT_FALSE (none[0].enabled);
}

TEST_F (SequenceSectionTest, laysOutItsControlsAsTheSectionIsDivided)
{
    // 800 x 280: columns 0-160 and 160-800; the left column's rows 0-196 and
    // 196-280, its grid's rows 40 pixels apart; the right column's rows 28, 28
    // and 224 high, the first split 159, 159 and 318 wide.
    struct Case { const char* name; juce::Component* c; juce::Rectangle<int> expected; };
    const Case cases[] = {
        { "clip 1",     &slot (1),                    { 2, 2, 76, 36 } },
        { "clip 2",     &slot (2),                    { 82, 2, 76, 36 } },
        { "clip 7",     &slot (7),                    { 2, 119, 76, 36 } },
        { "prev",       &section->prevButton,         { 2, 158, 76, 36 } },
        { "next",       &section->nextButton,         { 82, 158, 76, 36 } },
        { "generate",   &section->generateButton,     { 2, 198, 156, 38 } },
        { "regenerate", &section->regenerateButton,   { 2, 240, 156, 38 } },
        { "key",        &section->keyCombo,           { 162, 2, 99, 24 } },
        { "label",      &section->loopLengthLabel,    { 321, 2, 159, 24 } },
        { "slider",     &section->loopLengthSlider,   { 480, 2, 318, 24 } },
        { "snap",       &section->snapToggle,         { 262, 2, 99, 24 } },
        { "chords",     &section->chordTrack,         { 162, 30, 636, 24 } },
        { "view",       &section->sequenceDrawer,     { 162, 58, 636, 220 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.expected) << c.name;
}

TEST_F (SequenceSectionTest, noRegenerationRunsWhileAGenerationIsUnderWay)
{
    processor->setMidiClip (sequenceFromString ("NOn:60:100:0|NOff:60:960"), true);
    auto& generator = processor->getLoopGenerator();

    // Asked for and not yet taken up by the worker: busy.
    ASSERT_TRUE (generator.requestGeneration (false));
    section->timerCallback();
    EXPECT_FALSE (section->regenerateButton.isEnabled());

    // A menu answer that arrives now is dropped: the two would draw from the
    // same note creator and lanes.
    SequenceSection::regenerateMenuFinished (13, section.get());
    EXPECT_EQ (historySize(), 1);

    generator.wake();
    generator.startWorker();
    ASSERT_TRUE (generator.waitUntilIdle (20000));
    section->timerCallback();
    EXPECT_TRUE (section->regenerateButton.isEnabled());
    SequenceSection::regenerateMenuFinished (13, section.get());
    EXPECT_EQ (historySize(), 3);   // the generated loop, then the regenerated one
}

TEST_F (SequenceSectionTest, generateIsOnWhileHeldAndBothTimersTickEvery33Milliseconds)
{
    SequenceSection fresh (processor->getValueTreeState(), *processor);
    EXPECT_EQ (fresh.getTimerInterval(), 33);
    EXPECT_EQ (fresh.sequenceDrawer.getTimerInterval(), 33);
    fresh.stopTimer();
    fresh.sequenceDrawer.stopTimer();

    // Held down: "generate" is 1 and a generation starts; released: 0 again.
    auto& button = section->generateButton;
    const auto at = button.getLocalBounds().getCentre().toFloat();
    button.mouseDown (MouseEvents::at (button, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ (parameter ("generate"), 1.0f);
    button.mouseUp (MouseEvents::at (button, at));
    EXPECT_EQ (parameter ("generate"), 0.0f);

    // The loop is made current on the generation thread (which may be done before
    // the button is even released); its text follows on this one.
    ASSERT_TRUE (dispatchUntil ([&] { return historySize() == 1 && ! processor->isGeneratingLoop(); }, 20000));
    EXPECT_TRUE (dispatchUntil ([&] { return state().getProperty ("midiClip").toString() == currentLoopText(); }, 5000));
}
