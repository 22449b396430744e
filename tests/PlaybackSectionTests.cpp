// The playback section with the real processor: its layout, the controls bound
// to their parameters, the mode poll, the macros' Map/Unmap menu, the
// instrument menu with its deferred choice, the instrument's editor window, and
// what a host restore does to an open window. Timers are driven by calling them.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editor/PlaybackSection.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "FixturePlugins.h"
#include "HostThreadRestore.h"
#include "ProcessorProbe.h"
#include "MouseEvents.h"
#include "ScopedDisplay.h"
#include "Snapshots.h"
#include "ButtonClicks.h"
#include "ScriptedPrompts.h"
#include "TestEnvironment.h"

#include <thread>

using namespace FixturePlugins;

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;
    using Rect = juce::Rectangle<int>;

    constexpr int menuBase = PlaybackSection::pluginMenuIdBase;

    /** The host's chunk of a project that names the instrument `name`, saved
        by an instance that had it restored and waits for a scan to find it (a
        save stores "plugin" only while an instrument is loaded or waited for). */
    juce::MemoryBlock chunkNamingAWaitedInstrument (const juce::String& name)
    {
        Zelvanto3AudioProcessor other (Flavour::instrument);
        auto tree = other.getValueTreeState().state.createCopy();
        tree.setProperty ("plugin", name, nullptr);
        ProcessorProbe::installState (other, tree);
        return savedChunk (other);
    }

    /** Runs what has been posted so far, and what that posts in turn. */
    void pump()
    {
        ASSERT_TRUE (runMessagesPostedSoFar());
        ASSERT_TRUE (runMessagesPostedSoFar());
    }

    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    juce::MouseEvent pressOn (juce::Component& target, juce::ModifierKeys mods)
    {
        return MouseEvents::at (target, target.getLocalBounds().getCentre().toFloat(), mods);
    }

    class PlaybackSectionTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (installInitPreset());
        }

        void TearDown() override
        {
            section.reset();
            processor.reset();
        }

        PlaybackSection& open (Flavour flavour)
        {
            processor = std::make_unique<Zelvanto3AudioProcessor> (flavour);
            section = std::make_unique<PlaybackSection> (processor->getValueTreeState(), *processor);
            section->setBounds (0, 0, PlaybackSection::sectionWidth, PlaybackSection::sectionHeight);
            return *section;
        }

        /** A copy of a fixture, added to the known list as a scan adds it (at the
            front of the list). */
        juce::File list (Kind kind)   { return addCopyToList (processor->getKnownPluginList(), kind, folders.root); }
        int indexOf (const juce::File& file) const   { return indexInList (processor->getKnownPluginList(), file); }

        HostedInstrument& hosted()                  { return processor->getHostedInstrument(); }
        juce::AudioPluginInstance* instrument()     { return hosted().hostedPlugin.get(); }
        juce::String loadedFile()
        {
            return instrument() != nullptr ? instrument()->getPluginDescription().fileOrIdentifier : juce::String();
        }

        float parameter (const juce::String& id)    { return processor->getValueTreeState().getRawParameterValue (id)->load(); }

        void setParameter (const juce::String& id, float value)
        {
            auto* p = processor->getValueTreeState().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        /** Chooses `menuId` from the synth button's menu, as the user does. */
        void chooseFromInstrumentMenu (int menuId)   { chooseFromInstrumentMenuOf (*section, menuId); }

        void chooseFromInstrumentMenuOf (PlaybackSection& s, int menuId)
        {
            prompts.menuAnswer = menuId;
            ASSERT_TRUE (clickButton (s.synthButton));
        }

        /** A choice carried out, as timer 0 does 200 ms after it. */
        void runChoiceTimer()    { section->timerCallback (PlaybackSection::choiceTimerId); }
        void settle()            { hosted().timerCallback(); }   // what the instrument's ready timer does

        void loadThroughMenu (const juce::File& file)
        {
            chooseFromInstrumentMenu (menuBase + indexOf (file));
            runChoiceTimer();
            settle();
        }

        ScopedTestFolders folders;
        ScriptedPrompts prompts;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<PlaybackSection> section;
    };

    struct Bounds
    {
        const char* name;
        juce::Component* component;
        Rect expected;
    };
}

//==============================================================================
TEST_F (PlaybackSectionTest, LayoutAt800Wide)
{
    auto& s = open (Flavour::instrument);
    s.setBounds (0, 0, 800, 100);

    // Columns of 28, 32 and 40 per cent, adjusted: A (0, 214 wide), B (229, 246),
    // C (490, 310). Macro cells: C in 2 x 4 cells 78 wide (x 490, 567, 645, 722)
    // and 50 high, 2 in from each side; knob 80 per cent, caption 20.
    const Bounds table[] =
    {
        { "synth label",      &s.synthLabel,          { 229, 0, 246, 20 } },
        { "synth button",     &s.synthButton,         { 229, 20, 221, 20 } },
        { "open editor",      &s.openEditorButton,    { 455, 20, 20, 20 } },
        { "CC only",          &s.ccOnlyToggle,        { 229, 60, 110, 20 } },
        { "thru",             &s.thruToggle,          { 229, 80, 110, 20 } },
        { "gain knob",        &s.gainKnob,            { 352, 50, 62, 30 } },
        { "gain label",       &s.gainLabel,           { 352, 83, 62, 20 } },
        { "level meter",      &s.levelMeter,          { 426, 50, 8, 30 } },
        { "swing label",      &s.swingLabel,          { 0, 0, 214, 15 } },
        { "swing amount",     &s.swingAmountKnob,     { 0, 15, 107, 30 } },
        { "amount label",     &s.amountLabel,         { 0, 45, 107, 15 } },
        { "swing division",   &s.swingDivisionButton, { 110, 18, 101, 24 } },
        { "division label",   &s.divisionLabel,       { 107, 45, 107, 15 } },
        { "mode label",       &s.modeLabel,           { 0, 60, 214, 20 } },
        { "mode box",         &s.loopModeBox,         { 0, 80, 214, 20 } },
        { "macro 1",          s.macroKnobs[0],        { 492, 2, 74, 37 } },
        { "macro 1 label",    s.macroLabels[0],       { 492, 38, 74, 10 } },
        { "macro 4",          s.macroKnobs[3],        { 724, 2, 74, 37 } },
        { "macro 5",          s.macroKnobs[4],        { 492, 52, 74, 37 } },
        { "macro 8 label",    s.macroLabels[7],       { 724, 88, 74, 10 } },
    };

    for (auto& b : table)
        EXPECT_EQ (b.component->getBounds(), b.expected) << b.name << " is " << b.component->getBounds().toString();
}

TEST_F (PlaybackSectionTest, ControlsTextsAndTheLevelMeter)
{
    auto& s = open (Flavour::instrument);

    EXPECT_EQ (s.loopModeBox.getNumItems(), 4);
    const char* const modes[] = { "Loop", "Freestyle", "Trigger", "Off" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (s.loopModeBox.getItemText (i), modes[i]);
        EXPECT_EQ (s.loopModeBox.getItemId (i), i + 1);
    }

    EXPECT_EQ (s.loopModeBox.getTooltip(),
               "Choose the way MIDI is generated. \nLoop: A loop is generated and played back.\n"
               "Freestyle: The MIDI is created and played in realtime. \nTrigger: Incoming MIDI notes are processed and altered.\n"
               "Off: There is no generation.");
    EXPECT_EQ (s.ccOnlyToggle.getButtonText(), "CC Only");
    EXPECT_EQ (s.thruToggle.getButtonText(), "MIDI Thru");
    EXPECT_EQ (s.synthButton.getButtonText(), "Load");
    EXPECT_EQ (s.macroLabels[6]->getText(), "Macro 7");
    EXPECT_EQ (s.synthLabel.getText(), "Synth");
    EXPECT_FALSE (s.openEditorButton.isEnabled());   // no instrument yet

    // The meter shows the processor's instrument levels: one bar and the peak line.
    EXPECT_EQ (s.levelMeter.source, &processor->getMeterSource());
    EXPECT_TRUE (s.levelMeter.isTimerRunning());
    EXPECT_EQ (s.levelMeter.getTimerInterval(), 33);
    EXPECT_TRUE (s.levelMeter.showFirstBar);
    EXPECT_FALSE (s.levelMeter.showSecondBar);
    EXPECT_TRUE (s.levelMeter.showPeakLine);
    EXPECT_FALSE (s.levelMeter.showGridOverlay);
    EXPECT_EQ (s.levelMeter.backgroundColour, juce::Colour (0xff1d1d1d));

    EXPECT_TRUE (s.isTimerRunning (PlaybackSection::modePollTimerId));
    EXPECT_EQ (s.getTimerInterval (PlaybackSection::modePollTimerId), 100);
    EXPECT_FALSE (s.isTimerRunning (PlaybackSection::choiceTimerId));
}

TEST_F (PlaybackSectionTest, EveryControlMovesWithItsParameterBothWays)
{
    auto& s = open (Flavour::instrument);

    struct Case
    {
        const char* id;
        std::function<void (float)> setControl;
        std::function<float()> readControl;
        float fromControl, fromHost;
    };

    const auto slider = [] (juce::Slider& knob) -> std::pair<std::function<void (float)>, std::function<float()>>
    {
        return { [&knob] (float v) { knob.setValue (v, juce::sendNotificationSync); },
                 [&knob] { return (float) knob.getValue(); } };
    };
    const auto button = [] (juce::Button& b) -> std::pair<std::function<void (float)>, std::function<float()>>
    {
        return { [&b] (float v) { b.setToggleState (v > 0.5f, juce::sendNotificationSync); },
                 [&b] { return b.getToggleState() ? 1.0f : 0.0f; } };
    };

    std::vector<Case> cases;
    const auto add = [&cases] (const char* id, std::pair<std::function<void (float)>, std::function<float()>> io,
                               float fromControl, float fromHost)
    {
        cases.push_back ({ id, io.first, io.second, fromControl, fromHost });
    };

    add ("loopMode", { [&s] (float v) { s.loopModeBox.setSelectedId ((int) v + 1, juce::sendNotificationSync); },
                       [&s] { return (float) (s.loopModeBox.getSelectedId() - 1); } }, 2.0f, 1.0f);
    add ("synthgain", slider (s.gainKnob), -12.0f, -30.0f);
    add ("swingamount", slider (s.swingAmountKnob), 0.6f, 0.7f);
    add ("swingdivision", button (s.swingDivisionButton), 1.0f, 0.0f);
    add ("ccOnly", button (s.ccOnlyToggle), 1.0f, 0.0f);
    add ("thru", button (s.thruToggle), 1.0f, 0.0f);
    static const char* const macroIds[] = { "macro1", "macro2", "macro3", "macro4", "macro5", "macro6", "macro7", "macro8" };
    for (int i = 0; i < 8; ++i)
        add (macroIds[i], slider (*s.macroKnobs[i]), 0.25f, 0.75f);

    for (auto& c : cases)
    {
        c.setControl (c.fromControl);
        EXPECT_NEAR (parameter (c.id), c.fromControl, 1e-4) << c.id << " from the control";

        setParameter (c.id, c.fromHost);
        pump();
        EXPECT_NEAR (c.readControl(), c.fromHost, 1e-4) << c.id << " from the host";
    }
}

TEST_F (PlaybackSectionTest, SwingDivisionShowsItsStateByTextOnOneOutlinedLook)
{
    auto& s = open (Flavour::instrument);
    ZV3DigitalLookAndFeel lookAndFeel;
    lookAndFeel.foregroundColour = juce::Colour (0xfffc4a09);
    s.setLookAndFeel (&lookAndFeel);
    s.setBounds (0, 0, 800, 100);

    struct Case { float value; const char* text; };
    for (auto& c : { Case { 1.0f, "8th" }, Case { 0.0f, "16th" }, Case { 1.0f, "8th" } })
    {
        ASSERT_TRUE (clickButton (s.swingDivisionButton));
        ASSERT_EQ (parameter ("swingdivision"), c.value);

        // The text follows the state when the button is painted.
        const auto image = s.swingDivisionButton.createComponentSnapshot (s.swingDivisionButton.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (s.swingDivisionButton.getButtonText(), c.text);

        // Outline in the accent, inside in the background colour, in both states.
        EXPECT_EQ (image.getPixelAt (50, 0), juce::Colour (0xfffc4a09));
        EXPECT_EQ (image.getPixelAt (3, 12), juce::Colour (0xff1d1d1d));
    }

    s.setLookAndFeel (nullptr);
}

TEST_F (PlaybackSectionTest, TheModePollHidesCCOnlyInTriggerModeWithoutTouchingIt)
{
    auto& s = open (Flavour::instrument);
    setParameter ("ccOnly", 1.0f);

    struct Case { float mode; bool visible; };
    const Case cases[] = { { 2.0f, false }, { 0.0f, true }, { 2.0f, false }, { 1.0f, true }, { 3.0f, true } };

    for (auto& c : cases)
    {
        setParameter ("loopMode", c.mode);
        s.timerCallback (PlaybackSection::modePollTimerId);
        EXPECT_EQ (s.ccOnlyToggle.isVisible(), c.visible) << c.mode;
        EXPECT_EQ (parameter ("ccOnly"), 1.0f) << c.mode;
        EXPECT_TRUE (s.ccOnlyToggle.getToggleState());
    }
}

TEST_F (PlaybackSectionTest, MacroRightClickOffersMapOrUnmapAndSetsThePendingLearn)
{
    auto& s = open (Flavour::instrument);
    auto& learn = processor->getMacroLearn();
    auto& state = processor->getValueTreeState().state;

    // Macro 3 is mapped to instrument parameter 12 by a stored link.
    state.setProperty ("macroID3", 12, nullptr);
    ASSERT_EQ (learn.getMapping (2), 12);

    struct Case { int knob; int answer; const char* item; int itemId; int pendingMap; int pendingUnmap; };
    const Case cases[] =
    {
        { 0, 0, "Map", 1, -1, -1 },     // dismissed: nothing
        { 0, 1, "Map", 1, 0, -1 },
        { 5, 1, "Map", 1, 5, -1 },      // a later "Map" replaces the earlier one
        { 2, 0, "Unmap", 2, 5, -1 },
        { 2, 2, "Unmap", 2, 5, 2 },
    };

    for (auto& c : cases)
    {
        prompts.menus.clear();
        prompts.menuAnswer = c.answer;
        auto& knob = *s.macroKnobs[c.knob];
        const auto valueBefore = knob.getValue();

        knob.mouseDown (pressOn (knob, juce::ModifierKeys::rightButtonModifier));
        knob.mouseUp (pressOn (knob, juce::ModifierKeys()));

        ASSERT_EQ (prompts.menus.size(), 1u) << c.knob;
        ASSERT_EQ (prompts.menus[0].size(), 1u);
        EXPECT_EQ (prompts.menus[0][0].text, c.item);
        EXPECT_EQ (prompts.menus[0][0].id, c.itemId);
        EXPECT_TRUE (prompts.menus[0][0].enabled);
        EXPECT_EQ (learn.getPendingMap(), c.pendingMap) << c.knob << " " << c.answer;
        EXPECT_EQ (learn.getPendingUnmap(), c.pendingUnmap) << c.knob << " " << c.answer;
        EXPECT_EQ (knob.getValue(), valueBefore);   // a right click never moves the knob
    }

    // A left press is an ordinary knob press: no menu.
    prompts.menus.clear();
    s.macroKnobs[1]->mouseDown (pressOn (*s.macroKnobs[1], juce::ModifierKeys::leftButtonModifier));
    s.macroKnobs[1]->mouseUp (pressOn (*s.macroKnobs[1], juce::ModifierKeys()));
    EXPECT_TRUE (prompts.menus.empty());
}

TEST_F (PlaybackSectionTest, TheMidiEffectShowsTheInstrumentControlsDisabled)
{
    auto& s = open (Flavour::midiEffect);
    list (Kind::synth);

    std::vector<juce::Component*> disabled { &s.openEditorButton, &s.synthButton, &s.gainKnob };
    for (auto* knob : s.macroKnobs)
        disabled.push_back (knob);
    ASSERT_EQ (disabled.size(), 11u);

    for (auto* c : disabled)
    {
        EXPECT_TRUE (c->isVisible());
        EXPECT_FALSE (c->isEnabled());
    }

    for (juce::Component* c : { (juce::Component*) &s.loopModeBox, (juce::Component*) &s.swingAmountKnob,
                                (juce::Component*) &s.swingDivisionButton, (juce::Component*) &s.ccOnlyToggle,
                                (juce::Component*) &s.thruToggle })
        EXPECT_TRUE (c->isEnabled());

    EXPECT_EQ (s.synthButton.getButtonText(), "Load");

    // Its handlers do nothing: no menu, no choice, "plugin" is not followed.
    s.buttonClicked (&s.synthButton);
    processor->getValueTreeState().state.setProperty ("plugin", "Something", nullptr);
    s.timerCallback (PlaybackSection::choiceTimerId);
    EXPECT_TRUE (prompts.menus.empty());
    EXPECT_EQ (s.synthButton.getButtonText(), "Load");
    EXPECT_FALSE (s.openEditorButton.isEnabled());
}

//==============================================================================
TEST_F (PlaybackSectionTest, WithoutKnownPluginsTheSynthButtonSaysSo)
{
    auto& s = open (Flavour::instrument);
    ASSERT_TRUE (clickButton (s.synthButton));

    ASSERT_EQ (prompts.boxes.size(), 1u);
    EXPECT_EQ (prompts.boxes[0].title, "No Plugins Found");
    EXPECT_EQ (prompts.boxes[0].message, "There are no plugins loaded. Please open the options and scan for plugins.");
    EXPECT_EQ (prompts.boxes[0].buttons, juce::StringArray ({ "OK", "Cancel" }));
    EXPECT_TRUE (prompts.menus.empty());
    EXPECT_FALSE (s.isTimerRunning (PlaybackSection::choiceTimerId));
}

TEST_F (PlaybackSectionTest, InstrumentMenuListsTheKnownPluginsByNameWithRemoveSynthWhenReady)
{
    auto& s = open (Flavour::instrument);
    const auto synth = list (Kind::synth);
    const auto counter = list (Kind::counter);   // added last, so first in the list's order
    ASSERT_EQ (indexOf (counter), 0);
    ASSERT_EQ (indexOf (synth), 1);

    using Item = ScriptedPrompts::Item;
    const auto expectMenu = [this] (std::vector<Item> expected, const char* when)
    {
        prompts.menus.clear();
        prompts.menuAnswer = 0;
        ASSERT_TRUE (clickButton (section->synthButton));
        ASSERT_EQ (prompts.menus.size(), 1u) << when;
        const auto& items = prompts.menus[0];
        ASSERT_EQ (items.size(), expected.size()) << when;
        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].id, expected[i].id) << when << " " << i;
            EXPECT_EQ (items[i].text, expected[i].text) << when << " " << i;
            EXPECT_TRUE (items[i].enabled);
            EXPECT_FALSE (items[i].ticked);
        }
    };

    expectMenu ({ { menuBase + 0, "FixtureCounter", true, false }, { menuBase + 1, "FixtureSynth", true, false } },
                "no instrument");

    // Loaded but not yet ready (the first 300 ms): still no "Remove Synth".
    chooseFromInstrumentMenu (menuBase + 1);
    runChoiceTimer();
    ASSERT_NE (instrument(), nullptr);
    expectMenu ({ { menuBase + 0, "FixtureCounter", true, false }, { menuBase + 1, "FixtureSynth", true, false } },
                "settling");

    settle();
    expectMenu ({ { PlaybackSection::removeSynthMenuId, "Remove Synth", true, false },
                  { menuBase + 0, "FixtureCounter", true, false }, { menuBase + 1, "FixtureSynth", true, false } },
                "ready");

    // Dismissing the menu changes nothing and starts no timer.
    EXPECT_FALSE (s.isTimerRunning (PlaybackSection::choiceTimerId));
    EXPECT_EQ (loadedFile(), synth.getFullPathName());
}

TEST_F (PlaybackSectionTest, AChoiceIsLoadedWhenTheTimerFires)
{
    auto& s = open (Flavour::instrument);
    const auto synth = list (Kind::synth);

    chooseFromInstrumentMenu (menuBase + indexOf (synth));

    // Nothing happens until timer 0, 200 ms later.
    EXPECT_TRUE (s.pendingSynthLoad);
    EXPECT_EQ (s.pendingMenuId, menuBase + indexOf (synth));
    EXPECT_TRUE (s.isTimerRunning (PlaybackSection::choiceTimerId));
    EXPECT_EQ (s.getTimerInterval (PlaybackSection::choiceTimerId), 200);
    EXPECT_EQ (instrument(), nullptr);
    EXPECT_EQ (s.synthButton.getButtonText(), "Load");

    runChoiceTimer();

    ASSERT_NE (instrument(), nullptr);
    EXPECT_EQ (loadedFile(), synth.getFullPathName());
    // The name the instance reports (the fixture's product name); "plugin" holds
    // the list's name for it.
    EXPECT_EQ (s.synthButton.getButtonText(), instrument()->getName());
    EXPECT_EQ (s.synthButton.getButtonText(), "synth");
    EXPECT_TRUE (s.openEditorButton.isEnabled());
    EXPECT_FALSE (s.pendingSynthLoad);
    EXPECT_FALSE (s.isTimerRunning (PlaybackSection::choiceTimerId));
    EXPECT_EQ (processor->getValueTreeState().state["plugin"].toString(), "FixtureSynth");
}

TEST_F (PlaybackSectionTest, RemoveSynthClosesTheWindowAndUnloadsWithTheMacrosLater)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto& s = open (Flavour::instrument);
    const auto synth = list (Kind::synth);
    loadThroughMenu (synth);

    auto& state = processor->getValueTreeState().state;
    state.setProperty ("macroID1", 3, nullptr);
    setParameter ("macro1", 0.5f);
    ASSERT_EQ (processor->getMacroLearn().getMapping (0), 3);

    ASSERT_TRUE (clickButton (s.openEditorButton));
    ASSERT_NE (s.pluginWindow, nullptr);

    chooseFromInstrumentMenu (PlaybackSection::removeSynthMenuId);

    // The window goes at once, the instrument 200 ms later.
    EXPECT_EQ (s.pluginWindow, nullptr);
    EXPECT_NE (instrument(), nullptr);
    EXPECT_FALSE (s.pendingSynthLoad);
    EXPECT_TRUE (s.isTimerRunning (PlaybackSection::choiceTimerId));

    runChoiceTimer();

    EXPECT_EQ (instrument(), nullptr);
    EXPECT_EQ (s.synthButton.getButtonText(), "Load");
    EXPECT_FALSE (s.openEditorButton.isEnabled());
    EXPECT_FALSE (state.hasProperty ("plugin"));
    EXPECT_FALSE (state.hasProperty ("macroID1"));
    EXPECT_EQ (processor->getMacroLearn().getMapping (0), -1);
    EXPECT_EQ (parameter ("macro1"), 0.0f);
    EXPECT_FALSE (s.isTimerRunning (PlaybackSection::choiceTimerId));
}

// A scan that finishes between the choice and the timer adds entries at the front
// of the list, so the index the menu showed now names another plug-in; or the
// chosen entry has left the list.
TEST_F (PlaybackSectionTest, TheChoiceIsTheChosenPluginEvenWhenTheListChangedMeanwhile)
{
    auto& s = open (Flavour::instrument);
    const auto synth = list (Kind::synth);
    const auto counter = list (Kind::counter);
    ASSERT_EQ (indexOf (synth), 1);

    chooseFromInstrumentMenu (menuBase + indexOf (synth));
    list (Kind::twin);   // a scan found one more: every index moves by one
    ASSERT_EQ (indexOf (synth), 2);
    ASSERT_EQ (indexOf (counter), 1);   // where the chosen one stood

    runChoiceTimer();
    EXPECT_EQ (loadedFile(), synth.getFullPathName());
    EXPECT_EQ (s.synthButton.getButtonText(), "synth");

    // Chosen, then gone from the list: the current instrument goes, nothing comes.
    settle();
    chooseFromInstrumentMenu (menuBase + indexOf (counter));
    const auto counterEntry = processor->getKnownPluginList().getTypes()[indexOf (counter)];
    processor->getKnownPluginList().removeType (counterEntry);
    runChoiceTimer();

    EXPECT_EQ (instrument(), nullptr);
    EXPECT_EQ (s.synthButton.getButtonText(), "Load");
    EXPECT_FALSE (s.openEditorButton.isEnabled());
}

//==============================================================================
TEST_F (PlaybackSectionTest, TheInstrumentWindowOpensAtTheCornerWorkedOutForTheDisplay)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    auto& s = open (Flavour::instrument);
    loadThroughMenu (list (Kind::synth));

    // The window's top-left corner, worked out by hand: half the display's
    // width and height in whole pixels, less 150 each.
    struct Case { Rect display; juce::Point<int> corner; };
    const Case cases[] =
    {
        { { 0, 0, 1920, 1080 }, { 810, 390 } },
        { { 0, 0, 1280, 1024 }, { 490, 362 } },
        { { 0, 0, 1001, 701 }, { 350, 200 } },    // 500 and 350: the halves drop the odd pixel
        { { 0, 0, 200, 100 }, { -50, -100 } },
    };

    for (auto& c : cases)
    {
        {
            const ScopedDisplay display (c.display, c.display);
            ASSERT_TRUE (clickButton (s.openEditorButton)) << c.display.toString();
        }
        ASSERT_NE (s.pluginWindow, nullptr) << c.display.toString();
        EXPECT_EQ (s.pluginWindow->getPosition(), c.corner) << c.display.toString();

        s.pluginWindow->closeButtonPressed();
        ASSERT_EQ (s.pluginWindow, nullptr);
    }
}

TEST_F (PlaybackSectionTest, TheEditorButtonShowsTheInstrumentsEditorInItsOwnWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    const EventLog log (folders.root.getChildFile ("fixture.log"));
    auto& s = open (Flavour::instrument);
    loadThroughMenu (list (Kind::synth));

    {
        const ScopedDisplay display ({ 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 });
        ASSERT_TRUE (clickButton (s.openEditorButton));
    }
    pump();

    ASSERT_NE (s.pluginWindow, nullptr);
    auto& window = *s.pluginWindow;
    EXPECT_EQ (window.getName(), "Plugin Window");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_EQ (window.getBackgroundColour(), juce::Colours::black);
    EXPECT_EQ (window.getContentComponent(), instrument()->getActiveEditor());
    EXPECT_EQ (window.getContentComponent()->getWidth(), 240);   // the fixture's editor size
    EXPECT_EQ (window.getContentComponent()->getHeight(), 120);

    EXPECT_EQ (window.getPosition(), juce::Point<int> (810, 390));   // 960 - 150, 540 - 150
    EXPECT_EQ (log.count (Kind::synth, "editor open"), 1);

    // A second click does nothing.
    auto* first = s.pluginWindow.get();
    ASSERT_TRUE (clickButton (s.openEditorButton));
    EXPECT_EQ (s.pluginWindow.get(), first);
    EXPECT_EQ (log.count (Kind::synth, "editor open"), 1);

    // The close button deletes the window with the editor; the instrument stays.
    window.closeButtonPressed();
    EXPECT_EQ (s.pluginWindow, nullptr);
    EXPECT_EQ (instrument()->getActiveEditor(), nullptr);
    EXPECT_EQ (log.count (Kind::synth, "editor close"), 1);
    EXPECT_NE (instrument(), nullptr);

    // Opening again makes a new window with a new editor of the same instrument.
    ASSERT_TRUE (clickButton (s.openEditorButton));
    pump();
    ASSERT_NE (s.pluginWindow, nullptr);
    EXPECT_EQ (log.count (Kind::synth, "editor open"), 2);
}

// The preset browser closes the instrument's window through the window's hook
// before a chosen preset loads: the hook reaches this section's window.
TEST_F (PlaybackSectionTest, TheWindowsHookClosesTheInstrumentWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    open (Flavour::instrument);
    section.reset();
    auto editor = std::make_unique<Zelvanto3AudioProcessorEditor> (*processor, processor->getValueTreeState());
    auto& s = editor->playbackSection;

    chooseFromInstrumentMenuOf (s, menuBase + indexOf (list (Kind::synth)));
    s.timerCallback (PlaybackSection::choiceTimerId);
    settle();
    ASSERT_TRUE (clickButton (s.openEditorButton));
    ASSERT_NE (s.pluginWindow, nullptr);

    ASSERT_NE (editor->closeInstrumentWindow, nullptr);
    editor->closeInstrumentWindow();
    EXPECT_EQ (s.pluginWindow, nullptr);
    EXPECT_NE (instrument(), nullptr);   // the instrument stays until the preset replaces it

    processor->editorBeingDeleted (editor.get());
}

// A host restores a project while the instrument's window is open; the restore
// removes the instrument or puts another one in its place. The window goes before
// the instrument it shows, whether the host calls from the message thread or from
// a thread of its own.
TEST_F (PlaybackSectionTest, ARestoreClosesTheInstrumentWindowBeforeTheInstrumentGoes)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    struct Case { bool hostThread; bool withCounter; };
    const Case cases[] = { { false, false }, { false, true }, { true, false }, { true, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostThread ? "host thread" : "message thread")
                      + (c.withCounter ? ", another instrument" : ", no instrument"));

        const EventLog log (folders.root.getChildFile ("fixture.log"));
        log.clear();
        auto& s = open (Flavour::instrument);
        const auto synth = list (Kind::synth);
        const auto counter = list (Kind::counter);

        // The state to restore: with the counter loaded and ready, or with none.
        juce::MemoryBlock saved;
        if (c.withCounter)
        {
            loadThroughMenu (counter);
            ASSERT_EQ (loadedFile(), counter.getFullPathName());
        }
        processor->getStateInformation (saved);

        loadThroughMenu (synth);
        ASSERT_TRUE (clickButton (s.openEditorButton));
        pump();
        ASSERT_NE (s.pluginWindow, nullptr);

        if (c.hostThread)
        {
            std::thread host ([&] { processor->setStateInformation (saved.getData(), (int) saved.getSize()); });
            host.join();
            ASSERT_TRUE (dispatchUntil ([&] { return loadedFile() != synth.getFullPathName(); }, 10000));
        }
        else
        {
            processor->setStateInformation (saved.getData(), (int) saved.getSize());
        }

        EXPECT_EQ (s.pluginWindow, nullptr);
        EXPECT_EQ (loadedFile(), c.withCounter ? counter.getFullPathName() : juce::String());
        // The instrument's editor closed, then the instrument.
        const auto events = log.eventsOf (Kind::synth);
        EXPECT_EQ (events.indexOf ("editor open"), events.size() - 4) << events.joinIntoString ("|");
        EXPECT_EQ (events.indexOf ("editor close"), events.size() - 2) << events.joinIntoString ("|");
        EXPECT_EQ (events[events.size() - 1], "close");
        pump();
        EXPECT_EQ (s.synthButton.getButtonText(), c.withCounter ? "counter" : "Load");
        EXPECT_EQ (s.openEditorButton.isEnabled(), c.withCounter);

        section.reset();
        processor.reset();
    }
}

namespace
{
    /** On which threads a component's enablement changed. */
    struct EnablementWatch  : public juce::ComponentListener
    {
        void componentEnablementChanged (juce::Component&) override
        {
            changes.add (juce::MessageManager::existsAndIsCurrentThread() ? "message" : "other");
        }
        juce::StringArray changes;
    };
}

// A host restores its project on its own thread: the instrument buttons follow
// the instrument loaded for the state once the state is in place (the name the
// instance reports, or "Load" when none is), changing on the message thread
// only, and the host saves what it restored.
TEST_F (PlaybackSectionTest, TheInstrumentButtonsFollowARestoreFromTheHostsThread)
{
    struct Case { const char* name; const char* saved; const char* text; bool editorEnabled; };
    const Case cases[] = { { "the counter", "FixtureCounter", "counter", true },
                           { "an instrument no scan has found", "Visitor", "Load", false },
                           { "no instrument", "", "Load", false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& s = open (Flavour::instrument);
        const auto synth = list (Kind::synth);
        const auto counter = list (Kind::counter);

        // The project as the host saved it.
        juce::MemoryBlock chunk;
        const juce::String saved (c.saved);
        if (saved == "FixtureCounter")
        {
            loadThroughMenu (counter);
            chunk = savedChunk (*processor);
        }
        else if (saved.isNotEmpty())
        {
            chunk = chunkNamingAWaitedInstrument (saved);
        }
        else
        {
            Zelvanto3AudioProcessor other (Flavour::instrument);
            chunk = savedChunk (other);
        }

        // What the window shows when the host restores it: the synth.
        loadThroughMenu (synth);
        ASSERT_EQ (s.synthButton.getButtonText(), "synth");
        EnablementWatch watch;
        s.openEditorButton.addComponentListener (&watch);

        ASSERT_TRUE (restoreOnHostThread (*processor, chunk));
        settle();
        ASSERT_TRUE (runMessagesPostedSoFar());

        EXPECT_EQ (s.synthButton.getButtonText(), c.text);
        EXPECT_EQ (s.openEditorButton.isEnabled(), c.editorEnabled);
        EXPECT_EQ (loadedFile(), saved == "FixtureCounter" ? counter.getFullPathName() : juce::String());
        for (const auto& thread : watch.changes)
            EXPECT_EQ (thread, "message");
        EXPECT_EQ (chunkText (savedChunk (*processor)), chunkText (chunk));

        s.openEditorButton.removeComponentListener (&watch);
        section.reset();
        processor.reset();
    }
}

// A restored project names an instrument that the list lacks (a project opened
// before the first scan): it stays named in the state until a scan finds it,
// but nothing is loaded, so a window open during the restore and one opened
// after it both offer "Load", with the editor button off. Once a scan finds
// it, both show the loaded instrument's name.
TEST_F (PlaybackSectionTest, AnInstrumentTheListLacksShowsLoadInEveryWindowUntilAScanFindsIt)
{
    auto& open1 = open (Flavour::instrument);
    loadThroughMenu (list (Kind::synth));
    ASSERT_EQ (open1.synthButton.getButtonText(), "synth");

    const auto chunk = chunkNamingAWaitedInstrument ("FixtureCounter");

    ASSERT_TRUE (restoreOnHostThread (*processor, chunk));
    ASSERT_TRUE (runMessagesPostedSoFar());
    ASSERT_EQ (instrument(), nullptr);
    ASSERT_EQ (processor->getValueTreeState().state["plugin"].toString(), "FixtureCounter");

    PlaybackSection opened (processor->getValueTreeState(), *processor);
    opened.setBounds (0, 0, PlaybackSection::sectionWidth, PlaybackSection::sectionHeight);

    for (auto* s : { &open1, &opened })
    {
        SCOPED_TRACE (s == &opened ? "opened after the restore" : "open during the restore");
        EXPECT_EQ (s->synthButton.getButtonText(), "Load");
        EXPECT_FALSE (s->openEditorButton.isEnabled());
        EXPECT_FALSE (clickButton (s->openEditorButton));
        EXPECT_EQ (s->pluginWindow, nullptr);
    }

    ZV3DigitalLookAndFeel lookAndFeel;
    const auto picture = [&lookAndFeel] (PlaybackSection& s, const juce::String& name)
    {
        s.setLookAndFeel (&lookAndFeel);
        juce::Image image (juce::Image::RGB, PlaybackSection::sectionWidth, PlaybackSection::sectionHeight, true);
        {
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1d1d1d));
            s.paintEntireComponent (g, false);
        }
        Snapshots::writePng (image.rescaled (image.getWidth() * 2, image.getHeight() * 2), name);
        s.setLookAndFeel (nullptr);
        return image;
    };
    // The open-editor button at (275, 20, 20, 20): its frame is drawn faded while it is off.
    const Rect editorButton (275, 20, 20, 20);
    const auto brightPixels = [&editorButton] (const juce::Image& image)
    {
        int n = 0;
        for (int y = editorButton.getY(); y < editorButton.getBottom(); ++y)
            for (int x = editorButton.getX(); x < editorButton.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.7f ? 1 : 0;
        return n;
    };
    const auto withoutInstrument = picture (open1, "playback-section-instrument-not-listed.png");

    // A scan finds it: loaded with the name the state kept, shown in both.
    const auto counter = list (Kind::counter);
    ASSERT_TRUE (dispatchUntil ([&] { return loadedFile() == counter.getFullPathName(); }, 10000));
    settle();
    ASSERT_TRUE (runMessagesPostedSoFar());

    PlaybackSection later (processor->getValueTreeState(), *processor);
    for (auto* s : { &open1, &opened, &later })
    {
        EXPECT_EQ (s->synthButton.getButtonText(), "counter");
        EXPECT_TRUE (s->openEditorButton.isEnabled());
    }
    const auto withInstrument = picture (open1, "playback-section-instrument-found.png");
    EXPECT_GT (brightPixels (withInstrument), brightPixels (withoutInstrument) + 20);
}

// The controls follow a restore from the host's thread, even one that comes
// before the window has run a single message, and write nothing back.
TEST_F (PlaybackSectionTest, ARestoreFromTheHostsThreadIsShownAndSavedAsItWas)
{
    Zelvanto3AudioProcessor other (Flavour::instrument);
    const std::pair<const char*, float> saved[] = { { "loopMode", 2.0f }, { "swingamount", 0.7f },
                                                    { "swingdivision", 1.0f }, { "synthgain", -12.0f },
                                                    { "thru", 0.0f }, { "ccOnly", 1.0f } };
    for (const auto& [id, value] : saved)
    {
        auto* p = other.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }
    const auto chunk = savedChunk (other);

    auto& s = open (Flavour::instrument);
    ASSERT_TRUE (restoreOnHostThread (*processor, chunk));
    s.timerCallback (PlaybackSection::modePollTimerId);
    ASSERT_TRUE (runMessagesPostedSoFar());

    EXPECT_EQ (s.loopModeBox.getText(), "Trigger");
    EXPECT_NEAR (s.swingAmountKnob.getValue(), 0.7, 1e-6);
    EXPECT_TRUE (s.swingDivisionButton.getToggleState());
    EXPECT_NEAR (s.gainKnob.getValue(), -12.0, 1e-6);
    EXPECT_FALSE (s.thruToggle.getToggleState());
    EXPECT_TRUE (s.ccOnlyToggle.getToggleState());
    EXPECT_FALSE (s.ccOnlyToggle.isVisible());   // hidden in Trigger mode
    EXPECT_EQ (s.synthButton.getButtonText(), "Load");
    EXPECT_FALSE (s.openEditorButton.isEnabled());
    EXPECT_EQ (chunkText (savedChunk (*processor)), chunkText (chunk));
}

TEST_F (PlaybackSectionTest, SnapshotOfTheSection)
{
    open (Flavour::instrument);
    loadThroughMenu (list (Kind::synth));

    // A window opened now, with the instrument ready, starts with its name and an
    // enabled editor button.
    section = std::make_unique<PlaybackSection> (processor->getValueTreeState(), *processor);
    auto& s = *section;
    s.setBounds (0, 0, PlaybackSection::sectionWidth, PlaybackSection::sectionHeight);
    EXPECT_EQ (s.synthButton.getButtonText(), "synth");
    EXPECT_TRUE (s.openEditorButton.isEnabled());

    ZV3DigitalLookAndFeel lookAndFeel;
    lookAndFeel.foregroundColour = juce::Colour (0xfffc4a09);
    s.setLookAndFeel (&lookAndFeel);
    setParameter ("swingamount", 0.625f);
    setParameter ("macro2", 0.8f);

    // On the window's background, twice as large to look at.
    juce::Image image (juce::Image::RGB, 500, 100, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1d1d1d));
        s.paintEntireComponent (g, false);
    }
    Snapshots::writePng (image.rescaled (1000, 200, juce::Graphics::lowResamplingQuality), "playback-section.png");

    // At 500 wide: B at (145, 150 wide), so the synth button is (145, 20, 125, 20)
    // and the open-editor button (275, 20, 20, 20); A is 130 wide.
    const juce::Colour accent (0xfffc4a09), background (0xff1d1d1d);
    EXPECT_EQ (image.getPixelAt (200, 20), accent);         // synth button's top outline
    EXPECT_EQ (image.getPixelAt (146, 30), accent);         // its left outline
    EXPECT_EQ (image.getPixelAt (290, 39), accent);         // the open-editor button's frame
    int white = 0;
    for (int y = 22; y < 38; ++y)
        for (int x = 150; x < 265; ++x)
            white += image.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;
    EXPECT_GT (white, 15);                                  // the instrument's name
    EXPECT_EQ (image.getPixelAt (5, 2), background);

    s.setLookAndFeel (nullptr);
}
