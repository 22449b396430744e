// The plug-in window with the real processor: opening and closing, the column
// layout at both sizes, the collapse toggles, the top-bar commands, the timer
// readout and snapshots of the whole window.

#include <gtest/gtest.h>
#include <algorithm>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"
#include "LogCapture.h"
#include "ProcessorProbe.h"
#include "ScopedDisplay.h"
#include "Snapshots.h"
#include "SmallDisk.h"
#include "TestEnvironment.h"

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;
    using Editor = Zelvanto3AudioProcessorEditor;
    using Rect = juce::Rectangle<int>;

    /** Runs what has been posted so far, and what that posts in turn. */
    void pump()
    {
        ASSERT_TRUE (runMessagesPostedSoFar());
        ASSERT_TRUE (runMessagesPostedSoFar());
    }

    template <typename Condition>
    bool pumpUntil (Condition done)
    {
        for (int i = 0; i < 200 && ! done(); ++i)
            pump();
        return done();
    }

    /** A click as the user makes it: the button flips its toggle state (where it
        toggles) and then tells its listeners. */
    void click (juce::Button& button)
    {
        button.triggerClick();
        pump();
    }

    bool hasDisplay()
    {
        return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
    }

    class EditorWindowTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (installInitPreset());

            processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect);
            setSetting ("showAnimations", false);
        }

        void TearDown() override
        {
            closeEditor();
            processor.reset();
        }

        void setSetting (const char* key, bool value)
        {
            processor->getSettings().getUserSettings()->setValue (key, value);
        }

        Editor& openEditor()
        {
            editor = std::make_unique<Editor> (*processor, processor->getValueTreeState());
            return *editor;
        }

        void closeEditor()
        {
            if (editor != nullptr)
                processor->editorBeingDeleted (editor.get());
            editor.reset();
        }

        ScopedTestFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<Editor> editor;
    };

    struct Bounds
    {
        const char* name;
        juce::Component* component;
        Rect expected;
    };

    void expectBounds (const char* mode, std::initializer_list<Bounds> table)
    {
        for (auto& b : table)
            EXPECT_EQ (b.component->getBounds(), b.expected)
                << mode << ": " << b.name << " is " << b.component->getBounds().toString();
    }
}

//==============================================================================
TEST (EditorWindowSize, SmallWhenTheScreenIsLowOrCollapseIsForced)
{
    struct Case { int screenHeight; bool forceCollapse; int expected; };
    const Case cases[] =
    {
        { 699, false, 550 }, { 699, true, 550 }, { 400, false, 550 },
        { 700, false, 800 }, { 700, true, 550 }, { 1024, false, 800 }, { 1024, true, 550 },
        { -1, false, 800 },  { -1, true, 550 },   // no display known
    };

    for (auto& c : cases)
        EXPECT_EQ (Editor::chooseWindowHeight (c.screenHeight, c.forceCollapse, 700), c.expected)
            << c.screenHeight << " " << c.forceCollapse;
}

TEST_F (EditorWindowTest, WindowSizeFollowsTheScreenAndForceCollapse)
{
    // What the window opens at on screens of several sizes: the large window
    // needs 700 free rows (the screen less its panels), and "Force GUI Small
    // Mode" always gives the small one.
    struct Case { const char* screen; Rect total, user; bool forceCollapse; int height; };
    const Case cases[] =
    {
        { "1280 x 1024",                 { 0, 0, 1280, 1024 }, { 0, 0, 1280, 1024 }, false, 800 },
        { "1280 x 1024",                 { 0, 0, 1280, 1024 }, { 0, 0, 1280, 1024 }, true, 550 },
        { "1366 x 768 with a panel",     { 0, 0, 1366, 768 },  { 0, 28, 1366, 740 },  false, 800 },
        { "1280 x 720 with a panel",     { 0, 0, 1280, 720 },  { 0, 28, 1280, 692 },  false, 550 },
        { "exactly 700 free",            { 0, 0, 1024, 740 },  { 0, 40, 1024, 700 },  false, 800 },
        { "699 free",                    { 0, 0, 1024, 739 },  { 0, 40, 1024, 699 },  false, 550 },
        { "699 free, forced",            { 0, 0, 1024, 739 },  { 0, 40, 1024, 699 },  true, 550 },
        { "a small screen to the right", { 1920, 0, 800, 600 }, { 1920, 0, 800, 600 }, false, 550 },
    };

    for (auto& c : cases)
    {
        const ScopedDisplay display (c.total, c.user);
        setSetting ("forceCollapse", c.forceCollapse);
        auto& e = openEditor();
        EXPECT_EQ (e.getWidth(), 800) << c.screen;
        EXPECT_EQ (e.getHeight(), c.height) << c.screen << (c.forceCollapse ? ", forced small" : "");
        closeEditor();
    }

    // A host that knows no display: nothing says the screen is small.
    for (auto [force, height] : { std::pair<bool, int> { false, 800 }, std::pair<bool, int> { true, 550 } })
    {
        const ScopedDisplay none;
        setSetting ("forceCollapse", force);
        EXPECT_EQ (openEditor().getHeight(), height) << "no display" << (force ? ", forced small" : "");
        closeEditor();
    }
}

TEST_F (EditorWindowTest, OpensAndClosesRepeatedlyForBothFlavours)
{
    const auto* processDefault = &juce::LookAndFeel::getDefaultLookAndFeel();

    for (auto flavour : { Flavour::midiEffect, Flavour::instrument })
    {
        processor = std::make_unique<Zelvanto3AudioProcessor> (flavour);
        EXPECT_TRUE (processor->hasEditor());

        for (int round = 0; round < 4; ++round)
        {
            processor->takeSequenceViewUpdate();

            std::unique_ptr<juce::AudioProcessorEditor> window (processor->createEditorIfNeeded());
            ASSERT_NE (dynamic_cast<Editor*> (window.get()), nullptr);
            EXPECT_EQ (processor->getActiveEditor(), window.get());
            EXPECT_TRUE (processor->takeSequenceViewUpdate());

            auto& e = dynamic_cast<Editor&> (*window);
            EXPECT_EQ (&e.getLookAndFeel(), &e.mainLookAndFeel);
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
            EXPECT_EQ (e.toast.getParentComponent(), &e);
            EXPECT_EQ (e.tooltipWindow.getParentComponent(), &e);
            EXPECT_EQ (e.presetDropdown.getButtonText(), "Init");

            // Every panel starts hidden, whatever the last window left open.
            EXPECT_FALSE (e.presetBrowser.isVisible());
            EXPECT_FALSE (e.sideMenu.isVisible());
            EXPECT_FALSE (e.savePresetModal.isVisible());
            EXPECT_FALSE (e.modalBackground.isVisible());
            EXPECT_TRUE (e.presetBrowser.isAlwaysOnTop());

            if (hasDisplay() && round % 2 == 1)
            {
                e.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
                e.setVisible (true);
                ASSERT_NE (e.getPeer(), nullptr);
                EXPECT_NE (e.getPeer()->getNativeHandle(), nullptr);
            }

            pump();   // let the timer run and paint

            if (round == 2)
            {
                click (e.presetDropdown);   // closing with a panel open just destroys it
                EXPECT_TRUE (e.presetBrowser.isVisible());
            }

            processor->editorBeingDeleted (window.get());
            window.reset();

            // The process's default was never the window's; nothing listens for the closed window.
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
            processor->getPresetManager().sendSynchronousChangeMessage();
            processor->getNotifications().post ("after closing", 2);
            pump();
        }
    }
}

TEST_F (EditorWindowTest, EachInstancesWindowShowsOnlyItsOwnMessagesAndTips)
{
    const auto* processDefault = &juce::LookAndFeel::getDefaultLookAndFeel();

    for (int closing : { 0, 1 })
    {
        SCOPED_TRACE (closing == 0 ? "the first window closes" : "the second window closes");
        std::unique_ptr<Zelvanto3AudioProcessor> instances[] = { std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect),
                                                                  std::make_unique<Zelvanto3AudioProcessor> (Flavour::instrument) };
        std::unique_ptr<Editor> windows[2];
        for (int i : { 0, 1 })
        {
            windows[i] = std::make_unique<Editor> (*instances[i], instances[i]->getValueTreeState());

            // Each window has its own stack and tooltip window, in its own style.
            EXPECT_EQ (windows[i]->toast.getParentComponent(), windows[i].get());
            EXPECT_EQ (windows[i]->tooltipWindow.getParentComponent(), windows[i].get());
            EXPECT_EQ (&windows[i]->tooltipWindow.getLookAndFeel(), &windows[i]->mainLookAndFeel);
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);

        // A refusal in the first window; a message the second instance raises on a worker.
        click (windows[0]->saveButton);
        std::thread ([&] { instances[1]->getNotifications().showError ("the second's own"); }).join();
        ASSERT_TRUE (pumpUntil ([&] { return windows[1]->toast.toasts.size() == 1; }));

        const juce::String own[] = { "ERROR: You cannot overwite the factory presets", "ERROR: the second's own" };
        for (int i : { 0, 1 })
        {
            ASSERT_EQ (windows[i]->toast.toasts.size(), 1) << i;
            EXPECT_EQ (windows[i]->toast.toasts[0]->message, own[i]);
            EXPECT_TRUE (windows[i]->toast.isVisible());
        }

        // One window closes; the other keeps its messages and takes its instance's new ones.
        const int staying = 1 - closing;
        instances[closing]->editorBeingDeleted (windows[closing].get());
        windows[closing].reset();

        instances[staying]->getNotifications().post ("still here", Notifications::success);
        instances[closing]->getNotifications().post ("for the closed one", 2);
        pump();

        auto& stayingWindow = *windows[staying];
        ASSERT_EQ (stayingWindow.toast.toasts.size(), 2);
        EXPECT_EQ (stayingWindow.toast.toasts[0]->message, own[staying]);
        EXPECT_EQ (stayingWindow.toast.toasts[1]->message, "still here");
        EXPECT_TRUE (stayingWindow.toast.isVisible());
        EXPECT_EQ (&stayingWindow.getLookAndFeel(), &stayingWindow.mainLookAndFeel);
        EXPECT_EQ (&stayingWindow.saveButton.getLookAndFeel(), &stayingWindow.saveButtonsLookAndFeel);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);

        // The closed window's instance kept what it showed and what came since.
        {
            Editor reopened (*instances[closing], instances[closing]->getValueTreeState());
            ASSERT_EQ (reopened.toast.toasts.size(), 2);
            EXPECT_EQ (reopened.toast.toasts[0]->message, own[closing]);
            EXPECT_EQ (reopened.toast.toasts[1]->message, "for the closed one");
            instances[closing]->editorBeingDeleted (&reopened);
        }

        instances[staying]->editorBeingDeleted (windows[staying].get());
        windows[staying].reset();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
    }
}

//==============================================================================
namespace
{
    /** The columns of the top bar (rows 4 to 25, where its controls sit) that
        hold anything but the bar's own colour. */
    std::vector<bool> inkInTheTopBar (const juce::Image& image)
    {
        const juce::Colour bar (0xff292929);
        std::vector<bool> ink ((size_t) image.getWidth(), false);
        for (int x = 0; x < image.getWidth(); ++x)
            for (int y = 4; y < 26; ++y)
                if (! Snapshots::near (image.getPixelAt (x, y), bar, 6))
                    ink[(size_t) x] = true;
        return ink;
    }
}

TEST_F (EditorWindowTest, ColumnLayoutInLargeAndSmallMode)
{
    auto& e = openEditor();

    // Large: all free height goes to the two lower sections, 40 : 35.
    e.setSize (800, 800);
    EXPECT_TRUE (e.sequenceToggle.getToggleState());
    EXPECT_TRUE (e.parametersToggle.getToggleState());
    EXPECT_FALSE (e.sequenceToggle.isVisible());
    EXPECT_FALSE (e.parametersToggle.isVisible());
    EXPECT_TRUE (e.sequenceSection.isVisible());
    EXPECT_TRUE (e.selectorSelector.isVisible());

    // The column worked out by hand. Fixed rows: 40 above the playback title
    // bar, 40 + 10 for it, 100 + 10 for the playback row, 10 + 40 + 10 for each
    // further title bar, 10 under each open section: 340 of 800. The 460 left
    // go 40 : 35 to the sequence (245.33) and the probability editors (214.67).
    // Each toggle covers its title bar from 720 pixels in to the bar's end.
    expectBounds ("large", {
        { "playbackHeader", &e.playbackHeader, { 10, 40, 500, 40 } },
        { "playbackSection", &e.playbackSection, { 10, 90, 500, 100 } },
        { "sequenceHeader", &e.sequenceHeader, { 10, 210, 780, 40 } },
        { "sequenceSection", &e.sequenceSection, { 10, 260, 780, 245 } },   // 260 .. 505.33
        { "parametersHeader", &e.parametersHeader, { 10, 525, 780, 40 } },  // 525.33 .. 565.33
        { "selectorSelector", &e.selectorSelector, { 10, 575, 780, 215 } }, // 575.33 .. 790
        { "sequenceToggle", &e.sequenceToggle, { 730, 210, 60, 40 } },
        { "parametersToggle", &e.parametersToggle, { 730, 525, 60, 40 } },
    });

    // What lies over the window when it is shown: the dialog, the veil and the
    // messages cover all of it; the side menu is a 280-pixel strip on its
    // right edge from top to bottom; the preset browser hangs 350 pixels deep
    // from under the 30-pixel top bar, across the window.
    const auto expectPanelsFit = [&e] (const char* mode)
    {
        const auto window = e.getLocalBounds();
        EXPECT_EQ (e.savePresetModal.getBounds(), window) << mode;
        EXPECT_EQ (e.modalBackground.getBounds(), window) << mode;
        EXPECT_EQ (e.toast.getBounds(), window) << mode;
        EXPECT_EQ (e.sideMenu.getBounds(), window.withLeft (window.getRight() - 280)) << mode;
        EXPECT_EQ (e.topBar.getBounds(), window.withHeight (30)) << mode;
        EXPECT_EQ (e.presetBrowser.getBounds(), window.withTop (30).withHeight (350)) << mode;
    };
    expectPanelsFit ("large");

    // Small with both open: the probability editors close, the sequence stays open
    // and takes all free height: 550 less 330 fixed rows (a closed section keeps
    // only its title bar) leaves 220.
    e.setSize (800, 550);
    EXPECT_TRUE (e.sequenceToggle.getToggleState());
    EXPECT_FALSE (e.parametersToggle.getToggleState());
    EXPECT_TRUE (e.sequenceToggle.isVisible());
    EXPECT_TRUE (e.parametersToggle.isVisible());
    EXPECT_TRUE (e.sequenceSection.isVisible());
    EXPECT_FALSE (e.selectorSelector.isVisible());

    expectBounds ("small, sequence open", {
        { "playbackHeader", &e.playbackHeader, { 10, 40, 500, 40 } },
        { "playbackSection", &e.playbackSection, { 10, 90, 500, 100 } },
        { "sequenceHeader", &e.sequenceHeader, { 10, 210, 780, 40 } },
        { "sequenceSection", &e.sequenceSection, { 10, 260, 780, 220 } },
        { "parametersHeader", &e.parametersHeader, { 10, 500, 780, 40 } },
        { "parametersToggle", &e.parametersToggle, { 730, 500, 60, 40 } },
    });
    expectPanelsFit ("small");

    click (e.parametersToggle);
    EXPECT_TRUE (e.parametersToggle.getToggleState());
    EXPECT_FALSE (e.sequenceToggle.getToggleState());
    EXPECT_FALSE (e.sequenceSection.isVisible());
    EXPECT_TRUE (e.selectorSelector.isVisible());

    expectBounds ("small, parameters open", {
        { "sequenceHeader", &e.sequenceHeader, { 10, 210, 780, 40 } },
        { "parametersHeader", &e.parametersHeader, { 10, 270, 780, 40 } },
        { "selectorSelector", &e.selectorSelector, { 10, 320, 780, 220 } },
        { "sequenceToggle", &e.sequenceToggle, { 730, 210, 60, 40 } },
        { "parametersToggle", &e.parametersToggle, { 730, 270, 60, 40 } },
    });

    // Back to the large size: everything open again, toggles hidden.
    e.setSize (800, 800);
    EXPECT_TRUE (e.sequenceSection.isVisible());
    EXPECT_TRUE (e.selectorSelector.isVisible());
    EXPECT_FALSE (e.parametersToggle.isVisible());
}

TEST_F (EditorWindowTest, TopBarShowsItsControlsSideBySideWithoutOverlapping)
{
    // A host reading with a fraction of a beat per minute and a two-digit
    // time signature, playing.
    struct PlayHead  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override  { return info; }
        PositionInfo info;
    } playHead;
    playHead.info.setBpm (127.5);
    playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 12, 8 });
    playHead.info.setIsPlaying (true);
    playHead.info.setTimeInSamples (0);
    playHead.info.setPpqPosition (0.0);

    processor->setPlayHead (&playHead);
    processor->prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    audio.clear();
    processor->processBlock (audio, midi);

    auto& e = openEditor();
    ASSERT_TRUE (pumpUntil ([&] { return e.tempoLabel.getText() == "127.5"; }));
    ASSERT_EQ (e.timeSignatureLabel.getText(), "12 / 8");

    // Where each control's drawing lies, in reading order: the controls' places
    // in the bar, the three readouts less the 5-pixel margins a label keeps at
    // its sides. The tempo (its label reaching to 120) and "BPM" (its label
    // starting at 115) share five columns, which their texts leave bare.
    struct Zone { const char* name; int from, to; };
    const Zone zones[] =
    {
        { "play and stop", 25, 60 },
        { "tempo", 75, 115 },
        { "BPM", 120, 160 },
        { "time signature", 175, 265 },
        { "preset button", 300, 500 },
        { "Save", 520, 570 },
        { "Save As", 590, 640 },
        { "gear", 778, 800 },
    };

    for (int height : { 800, 550 })
    {
        SCOPED_TRACE (height);
        e.setSize (800, height);
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        Snapshots::writePng (image, "editor-topbar-" + juce::String (height) + ".png");
        const auto ink = inkInTheTopBar (image);

        // Every control is drawn, and nothing is drawn outside the controls' places:
        // no text runs into its neighbour's.
        for (auto& z : zones)
            EXPECT_TRUE (std::any_of (ink.begin() + z.from, ink.begin() + z.to, [] (bool b) { return b; })) << z.name;

        for (int x = 0; x < 800; ++x)
        {
            const bool inAZone = std::any_of (std::begin (zones), std::end (zones),
                                              [x] (const Zone& z) { return x >= z.from && x < z.to; });
            EXPECT_FALSE (! inAZone && ink[(size_t) x]) << "column " << x << " holds something between two controls";
        }

        // The tempo is set against "BPM": its last digit ends within a few
        // pixels of the label's right margin.
        EXPECT_TRUE (std::any_of (ink.begin() + 108, ink.begin() + 115, [] (bool b) { return b; }));

        // The bar's edges stay clear: every control keeps within rows 4 to 25.
        for (int x = 0; x < 800; ++x)
            for (int y : { 0, 3, 26, 29 })
                EXPECT_TRUE (Snapshots::near (image.getPixelAt (x, y), juce::Colour (0xff292929), 6)) << x << ", " << y;
    }

    closeEditor();
    processor->setPlayHead (nullptr);
}

TEST_F (EditorWindowTest, CollapseTogglesKeepExactlyOneSectionOpenInSmallMode)
{
    setSetting ("forceCollapse", true);
    auto& e = openEditor();
    ASSERT_EQ (e.getHeight(), 550);

    struct Step { const char* name; juce::Button* button; bool sequenceOpen; };
    const Step steps[] =
    {
        { "open the closed parameters", &e.parametersToggle, false },
        { "close the open parameters", &e.parametersToggle, true },
        { "close the open sequence", &e.sequenceToggle, false },
        { "open the closed sequence", &e.sequenceToggle, true },
    };

    for (auto& s : steps)
    {
        click (*s.button);
        EXPECT_EQ (e.sequenceToggle.getToggleState(), s.sequenceOpen) << s.name;
        EXPECT_EQ (e.parametersToggle.getToggleState(), ! s.sequenceOpen) << s.name;
        EXPECT_EQ (e.sequenceSection.isVisible(), s.sequenceOpen) << s.name;
        EXPECT_EQ (e.selectorSelector.isVisible(), ! s.sequenceOpen) << s.name;

        // The column was laid out again at once: the open section reaches the bottom.
        auto& open = s.sequenceOpen ? static_cast<juce::Component&> (e.sequenceSection) : e.selectorSelector;
        EXPECT_EQ (open.getHeight(), 220) << s.name;
    }

    // In the large window a toggle only lays out again: both stay open.
    e.setSize (800, 800);
    e.buttonClicked (&e.sequenceToggle);
    EXPECT_TRUE (e.sequenceToggle.getToggleState());
    EXPECT_TRUE (e.parametersToggle.getToggleState());
}

TEST_F (EditorWindowTest, DisplaySettingsTakeEffectWhenTheSideMenuBroadcasts)
{
    auto& e = openEditor();
    e.setSize (800, 800);
    EXPECT_FALSE (e.animationsEnabled);

    setSetting ("forceCollapse", true);
    setSetting ("showAnimations", true);
    e.sideMenu.sendSynchronousChangeMessage();

    EXPECT_EQ (e.getHeight(), 550);
    EXPECT_TRUE (e.animationsEnabled);
    EXPECT_FALSE (e.parametersToggle.getToggleState());   // both were open: the editors close
    EXPECT_TRUE (e.sequenceToggle.getToggleState());
}

namespace
{
    /** The window a host embeds the plug-in's window in, as the LV2 wrapper has
        it: a new size of the plug-in's window is asked of the host, and the
        plug-in's window is laid out at whatever size the host's window then has.
        One host follows at once; the other keeps its window's size and says so
        later, when its window system's event comes in. */
    class HostWindow  : public juce::Component,
                        private juce::ComponentListener
    {
    public:
        HostWindow (juce::Component& windowToEmbed, bool keepsItsSize)
            : embedded (windowToEmbed), keeps (keepsItsSize)
        {
            setSize (embedded.getWidth(), embedded.getHeight());
            addAndMakeVisible (embedded);
            embedded.addComponentListener (this);
        }

        ~HostWindow() override
        {
            embedded.removeComponentListener (this);
            removeChildComponent (&embedded);
        }

        void resized() override
        {
            const juce::ScopedValueSetter<bool> fromHost (layingOut, true);
            embedded.setBounds (getLocalBounds());
        }

    private:
        void componentMovedOrResized (juce::Component&, bool, bool wasResized) override
        {
            if (! wasResized || layingOut)
                return;

            if (! keeps)
            {
                setSize (embedded.getWidth(), embedded.getHeight());
                return;
            }

            juce::Component::SafePointer<HostWindow> safeThis (this);
            juce::MessageManager::callAsync ([safeThis] { if (safeThis != nullptr) safeThis->resized(); });
        }

        juce::Component& embedded;
        const bool keeps;
        bool layingOut = false;
    };
}

TEST_F (EditorWindowTest, ForceSmallModeTakesEffectAtOnceOrSaysWhenItWill)
{
    // Each toggle of "Force GUI Small Mode" in the open side menu: the height
    // the window then has, its mode, and whether the menu says the size
    // comes when the window is opened again.
    struct Step { int height; bool small; bool noteShown; };
    struct Case { const char* host; bool keepsItsSize; bool startSmall; Step ticked, unticked; };
    const Case cases[] =
    {
        { "a host that follows", false, false, { 550, true, false }, { 800, false, false } },
        { "a host that follows, starting small", false, true, { 800, false, false }, { 550, true, false } },
        { "a host that keeps its size", true, false, { 800, false, true }, { 800, false, false } },
        { "a host that keeps its size, starting small", true, true, { 550, true, true }, { 550, true, false } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.host);
        setSetting ("forceCollapse", c.startSmall);
        auto& e = openEditor();
        auto host = std::make_unique<HostWindow> (e, c.keepsItsSize);
        ASSERT_EQ (e.getHeight(), c.startSmall ? 550 : 800);

        click (e.sideMenuButton);
        ASSERT_TRUE (e.sideMenu.isVisible());
        EXPECT_FALSE (e.sideMenu.windowSizeNote.isVisible());

        for (const auto* step : { &c.ticked, &c.unticked })
        {
            const bool ticked = step == &c.ticked;
            SCOPED_TRACE (ticked ? "ticked" : "unticked");
            click (e.sideMenu.forceCollapseToggle);
            ASSERT_EQ (e.sideMenu.forceCollapseToggle.getToggleState(), ticked != c.startSmall);
            pump();   // the host's answer, where it comes later

            EXPECT_EQ (e.getHeight(), step->height);
            EXPECT_EQ (host->getHeight(), step->height);
            EXPECT_EQ (e.sideMenu.getHeight(), step->height);

            // The layout is the one of the height the window has.
            EXPECT_EQ (e.parametersToggle.isVisible(), step->small);
            EXPECT_EQ (e.sequenceToggle.isVisible(), step->small);
            EXPECT_TRUE (e.sequenceSection.isVisible());
            EXPECT_EQ (e.selectorSelector.isVisible(), ! step->small);
            EXPECT_EQ (e.selectorSelector.isVisible() ? e.selectorSelector.getBottom() : e.parametersHeader.getBottom(),
                       step->height - 10);

            EXPECT_EQ (e.sideMenu.windowSizeNote.isVisible(), step->noteShown);

            if (step->noteShown)
            {
                auto& label = e.sideMenu.windowSizeNote;
                EXPECT_EQ (label.getText(), "The host kept the window's size: it changes when reopened.");
                const auto note = label.getBounds() + e.sideMenu.getPosition();
                EXPECT_LE (note.getBottom(), e.getHeight());

                // Laid out as the label draws it, every letter is there: no "..." took the end.
                juce::GlyphArrangement glyphs;
                const auto font = label.getLookAndFeel().getLabelFont (label);
                glyphs.addFittedText (font, label.getText(), 0.0f, 0.0f, (float) label.getWidth(), (float) label.getHeight(),
                                      label.getJustificationType(),
                                      juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())), 1.0f);
                juce::String drawn;
                for (auto& glyph : glyphs)
                    if (! glyph.isWhitespace())
                        drawn << juce::String::charToString (glyph.getCharacter());
                EXPECT_EQ (drawn, label.getText().removeCharacters (" "));

                const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
                const juce::String file (c.startSmall ? "editor-kept-small-size-note.png" : "editor-kept-large-size-note.png");
                Snapshots::writePng (image, file);

                // Light grey text on both lines of the note, nothing of it below.
                const juce::Colour lightGrey (0xffd3d3d3);
                const auto half = note.getHeight() / 2;
                EXPECT_GT (Snapshots::countNear (image, note.withHeight (half), lightGrey, 40), 20) << file;
                EXPECT_GT (Snapshots::countNear (image, note.withTrimmedTop (half), lightGrey, 40), 20) << file;
            }
        }

        // Ticked once more and opened again: the window has the size it asks for.
        click (e.sideMenu.forceCollapseToggle);
        pump();
        host.reset();
        closeEditor();
        auto& reopened = openEditor();
        EXPECT_EQ (reopened.getHeight(), c.startSmall ? 800 : 550);
        EXPECT_FALSE (reopened.sideMenu.windowSizeNote.isVisible());
        closeEditor();
    }
}

//==============================================================================
TEST_F (EditorWindowTest, PanelsOpenAndCloseFromTheTopBar)
{
    for (bool animations : { false, true })
    {
        setSetting ("showAnimations", animations);
        auto& e = openEditor();

        click (e.presetDropdown);
        EXPECT_TRUE (e.presetBrowser.isVisible());
        EXPECT_TRUE (e.modalBackground.isVisible());
        EXPECT_EQ (e.presetBrowser.getBounds(), Rect (0, 30, 800, 350));
        if (! animations)
        {
            EXPECT_EQ (e.modalBackground.getAlpha(), 1.0f);
        }

        // The gear is refused while the browser is open, and does not stay pressed.
        click (e.sideMenuButton);
        EXPECT_FALSE (e.sideMenu.isVisible());
        EXPECT_FALSE (e.sideMenuButton.getToggleState());

        click (e.presetDropdown);
        EXPECT_FALSE (e.presetBrowser.isVisible());
        EXPECT_FALSE (e.modalBackground.isVisible());

        click (e.sideMenuButton);
        EXPECT_TRUE (e.sideMenu.isVisible());
        EXPECT_TRUE (e.modalBackground.isVisible());
        EXPECT_EQ (e.sideMenu.getBounds(), Rect (520, 0, 280, e.getHeight()));

        // The dropdown is refused while the side menu is open, and shows as not pressed.
        click (e.presetDropdown);
        EXPECT_FALSE (e.presetBrowser.isVisible());
        EXPECT_FALSE (e.presetDropdown.getToggleState());

        click (e.sideMenuButton);
        EXPECT_FALSE (e.sideMenu.isVisible());
        EXPECT_FALSE (e.modalBackground.isVisible());

        click (e.saveAsButton);
        EXPECT_TRUE (e.savePresetModal.isVisible());
        EXPECT_FALSE (e.modalBackground.isVisible());   // the dialog covers the window itself
        if (! animations)
        {
            EXPECT_EQ (e.savePresetModal.getAlpha(), 1.0f);
        }

        click (e.presetDropdown);
        EXPECT_FALSE (e.presetBrowser.isVisible());

        // The dialog's own message changes nothing.
        e.savePresetModal.sendActionMessage ("preset");
        pump();
        EXPECT_TRUE (e.savePresetModal.isVisible());

        closeEditor();
    }
}

TEST_F (EditorWindowTest, GearOpensTheSequenceWhenBothSectionsAreClosed)
{
    setSetting ("forceCollapse", true);
    auto& e = openEditor();
    e.sequenceToggle.setToggleState (false, juce::dontSendNotification);
    e.parametersToggle.setToggleState (false, juce::dontSendNotification);

    click (e.sideMenuButton);
    EXPECT_TRUE (e.sequenceToggle.getToggleState());
    EXPECT_FALSE (e.parametersToggle.getToggleState());
    EXPECT_TRUE (e.sequenceSection.isVisible());
    EXPECT_TRUE (e.sideMenu.isVisible());
}

TEST_F (EditorWindowTest, SaveOverAFactoryPresetShowsTheRedToastAndWritesNothing)
{
    LogCapture logger;

    auto& e = openEditor();
    ASSERT_TRUE (processor->getPresetManager().getCurrentPreset().isFactory);
    processor->getValueTreeState().state.setProperty ("ppq", 1.0, nullptr);

    click (e.saveButton);

    // The instrument's state is stored all the same ("ppq" comes back to 960).
    EXPECT_DOUBLE_EQ ((double) processor->getValueTreeState().state["ppq"], 960.0);

    ASSERT_EQ (e.toast.toasts.size(), 1);
    EXPECT_EQ (e.toast.toasts[0]->type, (int) Toast::error);
    EXPECT_EQ (e.toast.toasts[0]->message, "ERROR: You cannot overwite the factory presets");
    EXPECT_TRUE (e.toast.isVisible());
    EXPECT_TRUE (logger.lines.contains ("ERROR: You cannot overwite the factory presets"));

    const auto userPresets = DataFolders::getUserPresetFolder();
    EXPECT_EQ (userPresets.getNumberOfChildFiles (juce::File::findFiles, "*"), 0);

    // The red toast is painted over the window.
    const auto image = e.createComponentSnapshot (e.getLocalBounds());
    const auto toastPixel = image.getPixelAt (20, 25);
    EXPECT_GT (toastPixel.getRed(), 150);
    EXPECT_LT (toastPixel.getGreen(), 80);
}

TEST_F (EditorWindowTest, SaveOverAUserPresetRewritesItWithItsNameAndDescription)
{
    auto& e = openEditor();

    processor->getPresetManager().savePreset ("Mine", "My own");
    ASSERT_TRUE (pumpUntil ([&] { return e.presetDropdown.getButtonText() == "Mine"; }));
    e.toast.toasts.clear();

    const auto file = DataFolders::getUserPresetFolder().getChildFile ("Mine.zv3pre");
    ASSERT_TRUE (file.existsAsFile());

    processor->getValueTreeState().getParameter ("looplength")->setValueNotifyingHost (1.0f);
    click (e.saveButton);

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetname"), "Mine");
    EXPECT_EQ (xml->getStringAttribute ("description"), "My own");

    bool foundLength = false;
    for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "looplength")
            foundLength = param->getDoubleAttribute ("value") == 128.0;
    EXPECT_TRUE (foundLength);

    for (auto* t : e.toast.toasts)
        EXPECT_NE (t->type, (int) Toast::error) << t->message;
}

TEST_F (EditorWindowTest, SaveOnAFullDiskKeepsTheUserPresetAndShowsWhy)
{
    auto& e = openEditor();
    processor->getPresetManager().savePreset ("Mine", "My own");
    ASSERT_TRUE (pumpUntil ([&] { return e.presetDropdown.getButtonText() == "Mine"; }));
    e.toast.toasts.clear();

    const auto file = DataFolders::getUserPresetFolder().getChildFile ("Mine.zv3pre");
    const auto before = file.loadFileAsString();
    ASSERT_GT (before.getNumBytesAsUTF8(), (size_t) 4096);

    processor->getValueTreeState().getParameter ("looplength")->setValueNotifyingHost (1.0f);
    {
        ScopedShortWrites fullAfter4096 (4096, 1 << 20);
        click (e.saveButton);
    }

    EXPECT_EQ (file.loadFileAsString(), before);
    ASSERT_EQ (e.toast.toasts.size(), 1);
    EXPECT_EQ (e.toast.toasts[0]->type, (int) Toast::error);
    EXPECT_TRUE (e.toast.toasts[0]->message.startsWith ("ERROR: Couldn't save preset! No space left on device: "))
        << e.toast.toasts[0]->message;
}

//==============================================================================
TEST_F (EditorWindowTest, TimerReadoutFollowsThePlayHead)
{
    struct PlayHead  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override  { return info; }
        PositionInfo info;
    } playHead;

    processor->setPlayHead (&playHead);
    processor->prepareToPlay (44100.0, 512);
    auto& e = openEditor();

    // Before any host position: nothing is claimed.
    e.timerCallback();
    EXPECT_EQ (e.tempoLabel.getText(), "---");
    EXPECT_EQ (e.timeSignatureLabel.getText(), "- / -");

    struct Case { double bpm; int numerator, denominator; bool playing; const char* tempo; const char* signature; };
    const Case cases[] =
    {
        { 120.0, 4, 4, true, "120", "4 / 4" },
        { 93.25, 7, 8, false, "93.25", "7 / 8" },
        { 127.1, 3, 4, true, "127.1", "3 / 4" },
        { 133.3333333, 5, 4, false, "133.333", "5 / 4" },   // six significant digits
    };

    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    juce::int64 samplePosition = 0;

    for (auto& c : cases)
    {
        playHead.info = {};
        playHead.info.setBpm (c.bpm);
        playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        playHead.info.setIsPlaying (c.playing);
        playHead.info.setTimeInSamples (samplePosition);
        playHead.info.setPpqPosition ((double) samplePosition / 44100.0 * c.bpm / 60.0);

        audio.clear();
        midi.clear();
        processor->processBlock (audio, midi);
        samplePosition += 512;

        EXPECT_TRUE (pumpUntil ([&] { return e.tempoLabel.getText() == c.tempo; })) << e.tempoLabel.getText();
        EXPECT_EQ (e.timeSignatureLabel.getText(), c.signature);
        EXPECT_EQ (e.playbackModeDisplay.playing, c.playing);
    }

    // A host that reports no tempo or no time signature.
    for (auto [bpm, denominator] : { std::pair<double, int> { 0.0, 4 }, std::pair<double, int> { 120.0, 0 } })
    {
        auto& reported = ProcessorProbe::reportedPosition (*processor);
        reported.bpm = 120.0;
        reported.timeSigDenominator = 4;
        reported.isPlaying = true;
        ASSERT_TRUE (pumpUntil ([&] { return e.playbackModeDisplay.playing; }));

        reported.bpm = bpm;
        reported.timeSigDenominator = denominator;
        EXPECT_TRUE (pumpUntil ([&] { return e.tempoLabel.getText() == "---"; }));
        EXPECT_EQ (e.timeSignatureLabel.getText(), "- / -");
        EXPECT_FALSE (e.playbackModeDisplay.playing);
    }

    closeEditor();
    processor->setPlayHead (nullptr);
}

//==============================================================================
namespace
{
    bool near (juce::Colour a, juce::Colour b, int tolerance = 2)
    {
        return Snapshots::near (a, b, tolerance);
    }

    int countNear (const juce::Image& image, Rect area, juce::Colour colour, int tolerance = 40)
    {
        return Snapshots::countNear (image, area, colour, tolerance);
    }

    using Snapshots::writePng;
}

TEST_F (EditorWindowTest, SnapshotsShowTopBarTitleBarsAndSectionAccents)
{
    const juce::Colour playbackAccent (0xfffc4a09), sequenceAccent (0xff00a1ff), parametersAccent (0xff00dc96);
    const juce::Colour window (0xff1d1d1d), topBar (0xff292929), white (0xffffffff), unlit (0xff383838);

    struct Case { const char* file; int height; bool parametersOpen; int parametersHeaderY; };
    const Case cases[] =
    {
        { "editor-800x800.png", 800, true, 525 },
        { "editor-800x550.png", 550, false, 500 },
        { "editor-800x550-parameters.png", 550, true, 270 },
    };

    auto& e = openEditor();

    for (auto& c : cases)
    {
        e.setSize (800, c.height);
        if (c.parametersOpen && ! e.parametersToggle.getToggleState())
            click (e.parametersToggle);

        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        writePng (image, c.file);
        SCOPED_TRACE (c.file);

        if (c.height == 800)   // the top bar four times as large, to look at its details
            writePng (image.getClippedImage ({ 0, 0, 800, 30 }).rescaled (3200, 120, juce::Graphics::lowResamplingQuality),
                      "editor-topbar-x4.png");

        // Top bar and window background.
        for (auto x : { 5, 280, 700, 760 })
            EXPECT_EQ (image.getPixelAt (x, 15), topBar) << x;
        EXPECT_EQ (image.getPixelAt (5, 300), window);
        EXPECT_EQ (image.getPixelAt (790, 100), window);

        // Top-bar furniture: the stopped display, the preset button's outline, the
        // save buttons' outlines on their own background, the gear.
        EXPECT_EQ (image.getPixelAt (48, 11), white);    // stop square
        EXPECT_EQ (image.getPixelAt (29, 15), unlit);    // play triangle
        EXPECT_EQ (image.getPixelAt (300, 15), white);
        EXPECT_EQ (image.getPixelAt (520, 15), white);
        EXPECT_EQ (image.getPixelAt (522, 23), topBar);
        EXPECT_GT (countNear (image, { 778, 4, 22, 22 }, white), 80);
        EXPECT_GT (countNear (image, { 70, 4, 50, 22 }, white), 10);   // the tempo readout
        EXPECT_GT (countNear (image, { 300, 4, 200, 22 }, white), 150); // outline and "Init"

        // Title bars: a 2-pixel accent line at the top and the bottom, the title in
        // white on the window background.
        struct Header { Rect area; juce::Colour accent; };
        const Header headers[] =
        {
            { { 10, 40, 500, 40 }, playbackAccent },
            { { 10, 210, 780, 40 }, sequenceAccent },
            { { 10, c.parametersHeaderY, 780, 40 }, parametersAccent },
        };

        for (auto& h : headers)
        {
            for (int dy : { 0, 1, 38, 39 })
                EXPECT_EQ (image.getPixelAt (h.area.getX() + 300, h.area.getY() + dy), h.accent) << h.area.toString() << " " << dy;
            EXPECT_EQ (image.getPixelAt (h.area.getX() + 450, h.area.getY() + 20), window);
            EXPECT_GT (countNear (image, { h.area.getX(), h.area.getY() + 2, 150, 36 }, white, 10), 60) << h.area.toString();
        }

        // The product name beside the playback row.
        EXPECT_GT (countNear (image, { 550, 105, 225, 40 }, white, 10), 200);

        // Collapse toggles only in the small window: a white disc at the header's right end.
        const auto toggleCentre = e.parametersToggle.getBounds().getCentre();
        EXPECT_EQ (countNear (image, { 730, c.parametersHeaderY, 60, 40 }, white, 10) > 200, c.height == 550);
        if (c.height == 550)
        {
            EXPECT_EQ (image.getPixelAt (toggleCentre.x - 12, toggleCentre.y), white);
        }
    }
}

TEST_F (EditorWindowTest, SaveAsShowsTheDialogOverAVeilAndEscapeClosesIt)
{
    auto& e = openEditor();
    e.setSize (800, 800);
    click (e.saveAsButton);
    ASSERT_TRUE (e.savePresetModal.isVisible());
    e.savePresetModal.nameEditor.setText ("Evening Arp");
    e.savePresetModal.descriptionEditor.setText ("Slow quavers with a long glide.");

    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    writePng (image, "save-as-dialog.png");

    // The panel in the window's background colour, the veil darkening the window around it.
    EXPECT_TRUE (near (image.getPixelAt (400, 240), juce::Colour (0xff1d1d1d)));
    // (The window's own background, in the margin beside the probability panel.)
    const auto veiled = image.getPixelAt (4, 700);
    EXPECT_LT (veiled.getBrightness(), 0.04f);
    // The title, the labels and the typed text are drawn in white within the panel.
    EXPECT_GT (countNear (image, { 210, 210, 380, 38 }, juce::Colours::white), 20);
    EXPECT_GT (countNear (image, { 212, 270, 376, 37 }, juce::Colours::white), 20);

    e.savePresetModal.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pump();
    EXPECT_FALSE (e.savePresetModal.isVisible());

    // The window takes clicks again: the gear opens the side menu.
    click (e.sideMenuButton);
    EXPECT_TRUE (e.sideMenu.isVisible());
}

TEST_F (EditorWindowTest, ClosingASecondWindowLeavesTheFirstInOurStyle)
{
    const auto* processDefault = &juce::LookAndFeel::getDefaultLookAndFeel();
    auto& first = openEditor();
    first.setSize (800, 800);
    const auto before = first.createComponentSnapshot (first.getLocalBounds(), true, 1.0f);

    // A second instance's window opens and closes.
    {
        Zelvanto3AudioProcessor other (Flavour::midiEffect);
        auto second = std::make_unique<Editor> (other, other.getValueTreeState());
        other.editorBeingDeleted (second.get());
        second.reset();
    }

    // The process's default was no window's, and the first window's style
    // survives a typeface-cache clear.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
    juce::Typeface::clearTypefaceCache();

    const auto after = first.createComponentSnapshot (first.getLocalBounds(), true, 1.0f);
    int differing = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            differing += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
    if (differing > 0)
    {
        writePng (before, "two-windows-before.png");
        writePng (after, "two-windows-after.png");
    }

    // Fonts made elsewhere in the process are the framework's own: our
    // typeface is the window's business only.
    EXPECT_NE (juce::Font (15.0f).getTypefacePtr()->getName(), "League Spartan");

    closeEditor();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), processDefault);
}

TEST_F (EditorWindowTest, ASnapshotShowsTheWindowsTextInTheEmbeddedTypeface)
{
    // The process's default look-and-feel is the framework's: the window alone
    // puts its typeface into its text.
    ASSERT_EQ (dynamic_cast<ZV3DigitalLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    auto& e = openEditor();
    e.setSize (800, 800);
    juce::Typeface::clearTypefaceCache();
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    writePng (image, "editor-embedded-typeface.png");

    // The product name beside the playback row, drawn as the window draws it on
    // its background: in a typeface made straight from the embedded font data,
    // and in the framework's own.
    const Rect title (550, 105, 225, 40);
    const auto drawTitle = [&title] (const juce::Font& font)
    {
        juce::Image reference (juce::Image::ARGB, 800, 800, true);
        juce::Graphics g (reference);
        g.fillAll (juce::Colour (Editor::windowBackgroundColour));
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText ("Zelvanto 3", title, juce::Justification::centred, true);
        return reference;
    };

    const auto differingPixels = [&image, &title] (const juce::Image& reference)
    {
        int count = 0;
        for (int y = title.getY(); y < title.getBottom(); ++y)
            for (int x = title.getX(); x < title.getRight(); ++x)
                count += near (image.getPixelAt (x, y), reference.getPixelAt (x, y), 8) ? 0 : 1;
        return count;
    };

    const auto embedded = drawTitle (juce::Font (ZV3DigitalLookAndFeel::createEmbeddedTypeface()).withHeight (40.0f));
    const auto framework = drawTitle (juce::Font (40.0f));
    EXPECT_EQ (differingPixels (embedded), 0);
    EXPECT_GT (differingPixels (framework), 100);
}
