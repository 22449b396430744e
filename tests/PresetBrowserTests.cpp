// The preset browser with the real processor and temporary preset folders: its
// folder and preset lists, the preview, the icons and the delayed load; then the
// browser in the window: the instrument window it closes, a save that shows up at
// once, refused saves and loads whose red toasts lie above it, and its snapshot.
//
// Change messages are delivered with dispatchPendingMessages and the load timer by
// calling its callback: the message loop is not run while a load waits, so the
// real timer never fires on its own.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"
#include "MouseEvents.h"
#include "Snapshots.h"
#include "TestEnvironment.h"

namespace
{
    using Flavour = Zelvanto3AudioProcessor::Flavour;
    using Editor = Zelvanto3AudioProcessorEditor;
    using Rect = juce::Rectangle<int>;

    const juce::Colour selectedRow (0xff6c6c6c), evenRow (0xff252525), oddRow (0xff363636);
    const juce::Colour descriptionColour (0xff6c6c6c), toastRed (0xffbc2c2c);

    juce::File sourcePresets()
    {
        return juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory/Presets");
    }

    /** A preset like "Init" under another name, author, description and instrument. */
    void writePreset (const juce::File& file, const juce::String& name, const juce::String& author,
                      const juce::String& description, const juce::String& synth)
    {
        auto xml = juce::parseXML (sourcePresets().getChildFile ("Init.zv3pre"));
        ASSERT_NE (xml, nullptr);
        xml->setAttribute ("presetname", name);
        xml->setAttribute ("author", author);
        xml->setAttribute ("description", description);
        if (synth.isNotEmpty())
            xml->setAttribute ("plugin", synth);

        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (xml->writeTo (file));
    }

    juce::StringArray sortedNames (const juce::Array<PresetInfo>& presets)
    {
        juce::StringArray names;
        for (const auto& p : presets)
            names.add (p.name);
        names.sort (false);
        return names;
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return Snapshots::near (a, b, tolerance);
    }

    int countNear (const juce::Image& image, Rect area, juce::Colour colour, int tolerance = 3)
    {
        return Snapshots::countNear (image, area, colour, tolerance);
    }

    int brightestIn (const juce::Image& image, Rect area)
    {
        int brightest = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());
        return brightest;
    }

    using Snapshots::writePng;

    struct MessageCounter  : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        int count = 0;
    };

    class PresetBrowserTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Factory: Init, Bass/Pulse Bass, Chords/Four Chord Track, Melodic/Cutoff
            // Lead, and two with instruments; the user has one preset in a folder
            // named like a factory subfolder.
            const auto factory = DataFolders::getFactoryPresetFolder();
            ASSERT_TRUE (sourcePresets().copyDirectoryTo (factory));
            writePreset (factory.getChildFile ("Bass/Amsynth Bass.zv3pre"), "Amsynth Bass", "Zed", "", "amsynth");
            writePreset (factory.getChildFile ("Lost Synth.zv3pre"), "Lost Synth", "Ann",
                         "Needs an instrument this system lacks.", "Gone Synth");
            writePreset (DataFolders::getUserPresetFolder().getChildFile ("Bass/My Lead.zv3pre"), "My Lead", "Me", "Mine.", {});

            processor = std::make_unique<Zelvanto3AudioProcessor> (Flavour::midiEffect);
            processor->getSettings().getUserSettings()->setValue ("showAnimations", false);

            juce::PluginDescription amsynth;
            amsynth.name = "amsynth";
            amsynth.pluginFormatName = "VST";
            amsynth.fileOrIdentifier = "/usr/lib/vst/amsynth_vst.so";
            amsynth.isInstrument = true;
            processor->getKnownPluginList().addType (amsynth);

            manager().dispatchPendingMessages();
            manager().addChangeListener (&loads);
        }

        void TearDown() override
        {
            manager().removeChangeListener (&loads);
            closeEditor();
            browser.reset();
            playbackSection.reset();
            processor.reset();
        }

        ZVPresetManager2& manager()  { return processor->getPresetManager(); }

        /** A browser on its own, laid out as the window lays it out. */
        PresetBrowser& makeBrowser()
        {
            browser.reset();
            playbackSection = std::make_unique<PlaybackSection> (processor->getValueTreeState(), *processor);
            browser = std::make_unique<PresetBrowser> (*processor, *playbackSection);
            browser->setBounds (0, 30, 800, 350);
            deliver (*browser);
            return *browser;
        }

        Editor& openEditor()
        {
            editor = std::make_unique<Editor> (*processor, processor->getValueTreeState());
            editor->setSize (800, 800);
            return *editor;
        }

        void closeEditor()
        {
            if (editor != nullptr)
                processor->editorBeingDeleted (editor.get());
            editor.reset();
        }

        /** Opens the browser as a click on the preset button does. */
        void openBrowser (Editor& e)
        {
            e.presetDropdown.triggerClick();
            ASSERT_TRUE (dispatchUntil ([&] { return e.presetBrowser.isVisible(); }, 5000));
        }

        /** The change messages waiting, delivered now in the order they were sent. */
        void deliver (PresetBrowser& b)
        {
            b.folderModel.dispatchPendingMessages();
            b.presetModel.dispatchPendingMessages();
            manager().dispatchPendingMessages();
        }

        void clickRow (juce::ListBox& list, int row)
        {
            ASSERT_TRUE (juce::isPositiveAndBelow (row, list.getModel()->getNumRows())) << row;
            ASSERT_TRUE (MouseEvents::click (list, list.getRowPosition (row, true).getCentre()));
        }

        void clickFolder (PresetBrowser& b, const juce::String& folder)
        {
            clickRow (b.folderList, b.folderModel.folders.indexOf (folder));
            deliver (b);
        }

        void clickPreset (PresetBrowser& b, const juce::String& name)
        {
            clickRow (b.presetList, b.presetModel.indexOfPreset (name));
        }

        /** Clicks a preset and lets its load happen. */
        void choosePreset (PresetBrowser& b, const juce::String& name)
        {
            clickPreset (b, name);
            deliver (b);
            ASSERT_TRUE (b.isTimerRunning()) << name;
            b.timerCallback();
            deliver (b);
        }

        juce::String currentName()  { return manager().getCurrentPreset().name; }

        float loopLength()
        {
            return processor->getValueTreeState().getRawParameterValue ("looplength")->load();
        }

        ScopedTestFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<PlaybackSection> playbackSection;
        std::unique_ptr<PresetBrowser> browser;
        std::unique_ptr<Editor> editor;
        MessageCounter loads;
    };
}

//==============================================================================
TEST_F (PresetBrowserTest, FoldersListTheirPresetsAndMarkTheCurrentOne)
{
    auto& b = makeBrowser();

    // A user preset in a folder named like a factory subfolder takes its category.
    ASSERT_EQ (manager().getPresetByName ("My Lead").category, "Bass");

    juce::StringArray expectedFolders { "USER", "FACTORY" };
    expectedFolders.addArray (manager().getFactorySubfolders());
    EXPECT_EQ (b.folderModel.folders, expectedFolders);
    EXPECT_EQ (b.folderModel.folders.size(), 5);

    // "FACTORY" is chosen at first, with "Init" marked and previewed.
    EXPECT_EQ (b.folderList.getSelectedRow(), 1);
    EXPECT_EQ (b.folderModel.selectedFolder, "FACTORY");
    EXPECT_EQ (b.presetList.getSelectedRow(), b.presetModel.indexOfPreset ("Init"));
    EXPECT_EQ (b.previewName, "Init");

    struct Case { const char* folder; juce::StringArray presets; const char* marked; };
    const Case cases[] =
    {
        { "USER", { "My Lead" }, nullptr },
        { "Bass", { "Amsynth Bass", "Pulse Bass" }, nullptr },   // never the user's "My Lead"
        { "Chords", { "Four Chord Track" }, nullptr },
        { "Melodic", { "Cutoff Lead" }, nullptr },
        { "FACTORY", { "Amsynth Bass", "Cutoff Lead", "Four Chord Track", "Init", "Lost Synth", "Pulse Bass" }, "Init" },
        { "", { "Init", "Lost Synth" }, "Init" },   // selection cleared: factory presets of no category
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.folder);

        if (juce::String (c.folder).isEmpty())
            b.folderList.deselectAllRows();
        else
            clickRow (b.folderList, b.folderModel.folders.indexOf (c.folder));
        deliver (b);

        EXPECT_EQ (b.folderModel.selectedFolder, c.folder);
        EXPECT_EQ (sortedNames (b.presetModel.shownPresets), c.presets);
        EXPECT_EQ (b.presetList.getSelectedRow(), c.marked != nullptr ? b.presetModel.indexOfPreset (c.marked) : -1);

        // Rows keep the manager's order.
        for (int row = 1; row < b.presetModel.shownPresets.size(); ++row)
            EXPECT_LT (b.presetModel.shownPresets[row - 1].index, b.presetModel.shownPresets[row].index);

        // Choosing a folder loads nothing.
        EXPECT_EQ (loads.count, 0);
        EXPECT_FALSE (b.isTimerRunning());
    }
}

TEST_F (PresetBrowserTest, PreviewShowsNameAuthorDescriptionAndInstrument)
{
    auto& b = makeBrowser();
    EXPECT_EQ (b.getPreviewText(), "The default settings: quavers on C4.");

    struct Case { const char* preset; const char* author; const char* text; };
    const Case cases[] =
    {
        { "Pulse Bass", "", "A driving A minor bass line in octaves 1 and 2, with rests, legato and a light 16th swing." },
        { "Amsynth Bass", "Zed", "---\n\nSynth: amsynth" },
        { "Lost Synth", "Ann", "Needs an instrument this system lacks.\n\nSynth: Gone Synth" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        clickPreset (b, c.preset);
        deliver (b);
        EXPECT_EQ (b.previewName, c.preset);
        EXPECT_EQ (b.previewAuthor, c.author);
        EXPECT_EQ (b.getPreviewText(), c.text);
    }

    // Drawn: the long description wraps within 300 pixels from x 450; "by: "
    // stands even without an author.
    clickPreset (b, "Pulse Bass");
    deliver (b);
    const auto image = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);

    EXPECT_GT (countNear (image, { 450, 60, 300, 25 }, juce::Colours::white, 10), 40);    // the name
    EXPECT_GT (countNear (image, { 450, 88, 30, 14 }, juce::Colours::white, 10), 5);      // "by: "
    EXPECT_GT (countNear (image, { 450, 118, 300, 16 }, descriptionColour, 10), 20);       // first line
    EXPECT_GT (countNear (image, { 450, 135, 300, 16 }, descriptionColour, 10), 20);       // wrapped on
    EXPECT_EQ (countNear (image, { 751, 60, 49, 120 }, descriptionColour, 10), 0);
    EXPECT_EQ (image.getPixelAt (445, 300), juce::Colours::black);

    // No preview at all without a name.
    b.previewName.clear();
    const auto empty = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (countNear (empty, { 450, 60, 300, 120 }, juce::Colours::black, 0), 300 * 120);
}

TEST_F (PresetBrowserTest, SynthIconIsFullForAKnownInstrumentFadedForAMissingOne)
{
    const auto icon = PresetBrowserModel::createSynthIcon();
    {
        // To look at: twice the size, on the list's background.
        juce::Image shown (juce::Image::RGB, 256, 256, true);
        juce::Graphics g (shown);
        g.fillAll (evenRow);
        g.drawImage (icon, shown.getBounds().toFloat());
        writePng (shown, "synth-icon.png");
    }
    ASSERT_EQ (icon.getBounds(), Rect (0, 0, 128, 128));
    EXPECT_TRUE (icon.hasAlphaChannel());
    EXPECT_EQ (icon.getPixelAt (16, 90), juce::Colours::white);            // a white key
    EXPECT_EQ (icon.getPixelAt (26, 60).getAlpha(), 0);                    // a black key, cut out
    EXPECT_EQ (icon.getPixelAt (2, 2).getAlpha(), 0);                      // the corner

    auto& b = makeBrowser();
    EXPECT_EQ (b.presetModel.fadedSynthIcon.getPixelAt (16, 90).getAlpha(), 102);   // 255 x 0.4

    const auto renderRow = [&b] (const juce::String& name)
    {
        juce::Image row (juce::Image::RGB, 300, 22, true);
        juce::Graphics g (row);
        b.presetModel.paintListBoxItem (b.presetModel.indexOfPreset (name), g, 300, 22, false);
        return row;
    };

    enum class Icon { full, faded, none };
    struct Case { const char* preset; Icon icon; };
    const Case cases[] = { { "Amsynth Bass", Icon::full }, { "Lost Synth", Icon::faded }, { "Pulse Bass", Icon::none } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        const auto row = renderRow (c.preset);
        const auto background = (int) row.getPixelAt (2, 2).getRed();
        EXPECT_TRUE (background == evenRow.getRed() || background == oddRow.getRed()) << background;

        const auto brightest = brightestIn (row, { 5, 5, 12, 12 });
        if (c.icon == Icon::full)
            EXPECT_GT (brightest, 200);
        else if (c.icon == Icon::faded)
            EXPECT_TRUE (brightest > background + 40 && brightest < 160) << brightest;
        else
            EXPECT_EQ (brightest, background);

        // Every name starts after the same indent (22 + 5), icon or not.
        int firstText = -1;
        for (int x = 18; x < 60 && firstText < 0; ++x)
            for (int y = 0; y < 22 && firstText < 0; ++y)
                if (row.getPixelAt (x, y).getRed() > background + 80)
                    firstText = x;
        EXPECT_GE (firstText, 27);
        EXPECT_LE (firstText, 31);
    }

    // Once a scan finds the missing instrument, its icon is full.
    juce::PluginDescription gone;
    gone.name = "Gone Synth";
    gone.pluginFormatName = "VST";
    gone.fileOrIdentifier = "/usr/lib/vst/gone.so";
    processor->getKnownPluginList().addType (gone);
    EXPECT_GT (brightestIn (renderRow ("Lost Synth"), { 5, 5, 12, 12 }), 200);
}

//==============================================================================
TEST_F (PresetBrowserTest, OnlyTheLastChoiceLoadsAfter300Milliseconds)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> clicks;
        bool deliveredBetweenClicks;
        const char* loaded;     // null: nothing loads
        float loopLength;       // of the preset loaded
    };

    const Case cases[] =
    {
        { "three presets", { "Pulse Bass", "Cutoff Lead", "Four Chord Track" }, true, "Four Chord Track", 16.0f },
        { "three presets, one message", { "Pulse Bass", "Cutoff Lead", "Four Chord Track" }, false, "Four Chord Track", 16.0f },
        { "another preset, then the current one", { "Pulse Bass", "Init" }, true, nullptr, 0.0f },
        { "the current one alone", { "Init" }, true, nullptr, 0.0f },
        { "another, the current, another", { "Cutoff Lead", "Init", "Pulse Bass" }, true, "Pulse Bass", 8.0f },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        manager().loadPreset (manager().getPresetByName ("Init").index);
        auto& b = makeBrowser();
        loads.count = 0;
        ASSERT_EQ (loopLength(), 1.0f);

        for (auto* preset : c.clicks)
        {
            clickPreset (b, preset);
            if (c.deliveredBetweenClicks)
                deliver (b);
        }
        deliver (b);

        // Nothing loads before the delay is over.
        EXPECT_EQ (currentName(), "Init");
        EXPECT_EQ (loads.count, 0);

        if (c.loaded == nullptr)
        {
            EXPECT_FALSE (b.isTimerRunning());
            EXPECT_EQ (b.pendingPresetIndex, -1);
            EXPECT_EQ (b.previewName, "Init");
            continue;
        }

        ASSERT_TRUE (b.isTimerRunning());
        EXPECT_EQ (b.getTimerInterval(), 300);
        EXPECT_EQ (b.previewName, c.loaded);
        EXPECT_EQ (b.pendingPresetIndex, manager().getPresetByName (c.loaded).index);

        b.timerCallback();
        deliver (b);

        EXPECT_EQ (currentName(), c.loaded);
        EXPECT_EQ (loads.count, 1);
        EXPECT_EQ (loopLength(), c.loopLength);
        EXPECT_FALSE (b.isTimerRunning());
        EXPECT_EQ (b.pendingPresetIndex, -1);
        EXPECT_EQ (b.presetList.getSelectedRow(), b.presetModel.indexOfPreset (c.loaded));
    }
}

TEST_F (PresetBrowserTest, APresetChosenAgainAfterTheHostChangedPresetsLoads)
{
    auto& b = makeBrowser();
    choosePreset (b, "Pulse Bass");
    ASSERT_EQ (currentName(), "Pulse Bass");

    // The host selects another program: the browser marks it.
    manager().loadPreset (manager().getPresetByName ("Cutoff Lead").index);
    deliver (b);
    EXPECT_EQ (b.presetList.getSelectedRow(), b.presetModel.indexOfPreset ("Cutoff Lead"));
    EXPECT_EQ (b.previewName, "Cutoff Lead");

    // The preset the user chose before is a new choice now.
    choosePreset (b, "Pulse Bass");
    EXPECT_EQ (currentName(), "Pulse Bass");
    EXPECT_EQ (loopLength(), 8.0f);
}

TEST_F (PresetBrowserTest, AUserPresetCurrentWhenTheBrowserIsMadeStaysPreviewed)
{
    manager().savePreset ("Mine", "My own.");
    manager().dispatchPendingMessages();
    ASSERT_EQ (currentName(), "Mine");

    // "FACTORY" does not list it: no row is marked, and nothing is chosen.
    int beforeChange = 0;
    auto& b = makeBrowser();
    b.beforePresetChange = [&] { ++beforeChange; };
    deliver (b);

    EXPECT_EQ (b.folderModel.selectedFolder, "FACTORY");
    EXPECT_EQ (b.presetList.getSelectedRow(), -1);
    EXPECT_EQ (b.previewName, "Mine");
    EXPECT_EQ (b.getPreviewText(), "My own.");
    EXPECT_FALSE (b.isTimerRunning());
    EXPECT_EQ (beforeChange, 0);
}

TEST_F (PresetBrowserTest, AFolderChosenWhileALoadWaitsLeavesTheLoad)
{
    auto& b = makeBrowser();
    clickPreset (b, "Pulse Bass");
    deliver (b);

    clickFolder (b, "USER");
    clickFolder (b, "FACTORY");

    ASSERT_TRUE (b.isTimerRunning());
    b.timerCallback();
    deliver (b);
    EXPECT_EQ (currentName(), "Pulse Bass");
}

//==============================================================================
TEST_F (PresetBrowserTest, AChosenPresetClosesTheInstrumentWindowBeforeItLoads)
{
    auto& e = openEditor();
    openBrowser (e);
    auto& b = e.presetBrowser;

    // A stand-in for the hosted instrument's window.
    std::unique_ptr<juce::Component> instrumentWindow;
    int closed = 0;
    e.closeInstrumentWindow = [&]
    {
        if (instrumentWindow != nullptr)
            ++closed;
        instrumentWindow.reset();
    };

    instrumentWindow = std::make_unique<juce::DocumentWindow> ("Stand-in instrument", juce::Colours::grey, 0);

    // The current preset's row changes nothing.
    clickPreset (b, "Init");
    deliver (b);
    EXPECT_NE (instrumentWindow, nullptr);
    EXPECT_EQ (closed, 0);

    // Another preset: the window closes at once, before the preset loads.
    clickPreset (b, "Pulse Bass");
    deliver (b);
    EXPECT_EQ (instrumentWindow, nullptr);
    EXPECT_EQ (closed, 1);
    EXPECT_EQ (currentName(), "Init");

    b.timerCallback();
    deliver (b);
    EXPECT_EQ (currentName(), "Pulse Bass");
    EXPECT_EQ (e.presetDropdown.getButtonText(), "Pulse Bass");
}

TEST_F (PresetBrowserTest, ASavedPresetIsListedAtOnceAndLoadsBack)
{
    auto& e = openEditor();
    openBrowser (e);
    auto& b = e.presetBrowser;

    clickFolder (b, "USER");
    ASSERT_EQ (sortedNames (b.presetModel.shownPresets), juce::StringArray ("My Lead"));

    auto* length = processor->getValueTreeState().getParameter ("looplength");
    length->setValueNotifyingHost (length->convertTo0to1 (4.0f));

    // Saved through the dialog, the way "Save As" does.
    e.savePresetModal.nameEditor.setText ("Fresh");
    e.savePresetModal.descriptionEditor.setText ("Four beats.");
    e.savePresetModal.buttonClicked (&e.savePresetModal.saveButton);
    deliver (b);

    EXPECT_EQ (sortedNames (b.presetModel.shownPresets), juce::StringArray ("Fresh", "My Lead"));
    EXPECT_EQ (b.presetList.getSelectedRow(), b.presetModel.indexOfPreset ("Fresh"));
    EXPECT_EQ (b.previewName, "Fresh");
    EXPECT_EQ (b.getPreviewText(), "Four beats.");
    EXPECT_EQ (e.presetDropdown.getButtonText(), "Fresh");

    // Another preset, then the saved one again.
    clickFolder (b, "FACTORY");
    choosePreset (b, "Init");
    ASSERT_EQ (loopLength(), 1.0f);

    clickFolder (b, "USER");
    choosePreset (b, "Fresh");
    EXPECT_EQ (currentName(), "Fresh");
    EXPECT_EQ (loopLength(), 4.0f);
}

TEST_F (PresetBrowserTest, RefusedSavesAndLoadsShowTheirRedToastsAboveTheBrowser)
{
    auto& e = openEditor();
    openBrowser (e);
    auto& b = e.presetBrowser;
    ASSERT_TRUE (manager().getCurrentPreset().isFactory);

    // "Save" over a factory preset, a name that cannot be a file name, and a
    // preset whose file was damaged since the scan.
    e.buttonClicked (&e.saveButton);

    e.savePresetModal.nameEditor.setText ("a/b");
    e.savePresetModal.buttonClicked (&e.savePresetModal.saveButton);
    deliver (b);

    const auto lost = manager().getPresetByName ("Lost Synth").file;
    ASSERT_TRUE (lost.replaceWithText ("not a preset"));
    choosePreset (b, "Lost Synth");

    auto& toastStack = e.toast;
    ASSERT_EQ (toastStack.toasts.size(), 3);
    EXPECT_EQ (toastStack.toasts[0]->message, "ERROR: You cannot overwite the factory presets");
    EXPECT_EQ (toastStack.toasts[1]->message, "ERROR: Couldn't save preset! \"a/b\" cannot be used as a preset name");
    EXPECT_TRUE (toastStack.toasts[2]->message.startsWith ("ERROR: Couldn't load preset! it is not XML"));
    EXPECT_TRUE (toastStack.toasts[2]->message.endsWith ("/" + lost.getFileName()));
    for (auto* toast : toastStack.toasts)
        EXPECT_EQ (toast->type, (int) Toast::error);

    // The browser stays open on the current preset, which the refusals left alone.
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (currentName(), "Init");
    EXPECT_EQ (b.previewName, "Init");

    // The stack lies above the browser, and so do its toasts on the screen.
    EXPECT_TRUE (toastStack.isVisible());
    EXPECT_GT (e.getIndexOfChildComponent (&toastStack), e.getIndexOfChildComponent (&b));

    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    writePng (image, "preset-browser-toasts.png");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (near (image.getPixelAt (400, 24 + 60 * i), toastRed)) << i << " " << image.getPixelAt (400, 24 + 60 * i).toString();
}

TEST_F (PresetBrowserTest, SnapshotOfTheBrowserOpenedFromThePresetButton)
{
    auto& e = openEditor();
    openBrowser (e);
    auto& b = e.presetBrowser;
    ASSERT_EQ (b.getBounds(), Rect (0, 30, 800, 350));

    clickPreset (b, "Amsynth Bass");
    deliver (b);
    const auto row = b.presetModel.indexOfPreset ("Amsynth Bass");

    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    writePng (image, "preset-browser.png");

    // The browser is black around its lists; the window under it is veiled.
    EXPECT_EQ (image.getPixelAt (445, 330), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (10, 200), juce::Colours::black);
    EXPECT_LT (image.getPixelAt (400, 600).getBrightness(), 0.08f);

    // Folder rows at (25, 90): "USER", "FACTORY" chosen, a subfolder.
    EXPECT_TRUE (near (image.getPixelAt (115, 90 + 11), evenRow));
    EXPECT_TRUE (near (image.getPixelAt (115, 90 + 22 + 11), selectedRow));
    EXPECT_TRUE (near (image.getPixelAt (115, 90 + 44 + 11), evenRow));
    EXPECT_GT (countNear (image, { 27, 90 + 22, 60, 22 }, juce::Colours::white, 10), 15);   // "FACTORY"

    // Preset rows at (138, 90): the chosen one with its icon and name.
    const auto rowTop = 90 + 22 * row;
    EXPECT_TRUE (near (image.getPixelAt (430, rowTop + 11), selectedRow));
    EXPECT_GT (brightestIn (image, { 143, rowTop + 5, 12, 12 }), 200);
    EXPECT_GT (countNear (image, { 165, rowTop, 100, 22 }, juce::Colours::white, 10), 15);

    // The preview: name, "by: Zed", "---" and the instrument line.
    EXPECT_GT (countNear (image, { 450, 90, 300, 25 }, juce::Colours::white, 10), 40);
    EXPECT_GT (countNear (image, { 450, 118, 80, 14 }, juce::Colours::white, 10), 10);
    EXPECT_GT (countNear (image, { 450, 148, 40, 16 }, descriptionColour, 10), 5);
    EXPECT_GT (countNear (image, { 450, 170, 150, 30 }, descriptionColour, 10), 20);

    // The preset button shows its pressed arrow and the current preset.
    EXPECT_EQ (e.presetDropdown.getButtonText(), "Init");
    EXPECT_TRUE (e.presetDropdown.getToggleState());
}
