// Curve files: their text, the folders and the list of curves, the save
// window (names, refusals, a write that fails) and loading a curve into the
// editor, including files with coordinates outside the editor.

#include <gtest/gtest.h>
#include <set>

#include "core/platform/DataFolders.h"
#include "core/state/UntrustedInput.h"
#include "editors/CurveFiles.h"
#include "editors/EnvelopeWrapper.h"
#include "EngineTestTree.h"
#include "MouseEvents.h"
#include "ScriptedPrompts.h"
#include "CapturedMessages.h"
#include "CurveTestHelpers.h"
#include "SmallDisk.h"
#include "TestEnvironment.h"

namespace
{
    using Point = juce::Point<double>;

    /** Answers menus with a scripted id and keeps a copy of every menu shown. */
    struct MenuCopies  : ScriptedPrompts
    {
        // Keeps a copy of each menu before giving the scripted answer, so tests can inspect its
        // submenus afterwards.
        int answerMenu (const juce::PopupMenu& menu) override
        {
            shown.push_back (menu);
            return ScriptedPrompts::answerMenu (menu);
        }

        /** The items of the "Load Curve" submenu of the last menu. */
        std::vector<Item> curveItems() const
        {
            // Searches the last menu shown for an item named "Load Curve" that carries a submenu,
            // and returns that submenu's items.
            for (juce::PopupMenu::MenuItemIterator it (shown.back()); it.next();)
                if (it.getItem().text == "Load Curve" && it.getItem().subMenu != nullptr)
                    return itemsOf (*it.getItem().subMenu);
            // Fails the test without ending it when no such submenu exists; the caller gets an
            // empty list.
            ADD_FAILURE() << "no Load Curve submenu";
            return {};
        }

        std::vector<juce::PopupMenu> shown;
    };

    void write (const juce::File& file, const juce::String& text)
    {
        // The parent folder is created first, so files in subfolders of the test folders can be
        // written.
        file.getParentDirectory().createDirectory();
        // Written without a Unicode header, so the file holds only the given text; a failed write
        // ends the calling test.
        ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr)) << file.getFullPathName();
    }

    class CurveFileTest  : public ::testing::Test
    {
    protected:
        // The members are built first, so the test folders and the processor exist before the
        // wrapper.
        CurveFileTest()
        {
            wrapper = std::make_unique<EnvelopeWrapper> (processor.stateOwner, "v");
            wrapper->setSize (width, height);
        }

        DrawableEnvelope& editor()   { return wrapper->getEnvelope(); }
        juce::File userFolder()      { return DataFolders::getUserCurveFolder(); }
        juce::File factoryFolder()   { return DataFolders::getFactoryCurveFolder(); }
        juce::String weights()       { return processor.state()["v.w"].toString(); }
        juce::String nodes()         { return processor.state()["v.n"].toString(); }

        /** Opens the context menu and chooses `id`, as the user does. */
        void choose (MenuCopies& prompts, int id)
        {
            // The answer is set before the right press that opens the context menu at (20, 20).
            prompts.menuAnswer = id;
            const juce::Point<float> at (20.0f, 20.0f);
            editor().mouseDown (MouseEvents::at (editor(), at, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
            runPostedMessages();
            runPostedMessages();
        }

        int idOf (const juce::String& fileName, bool isUser)
        {
            // Ids are looked up in the editor's own list, so a file counts only once the editor
            // has listed it.
            for (const auto& e : editor().getCurveList())
                if (e.fileName == fileName && e.isUser == isUser)
                    return e.id;
            ADD_FAILURE() << "not listed: " << fileName;
            return -1;
        }

        // Shows the save window, types the name and clicks Save directly, without going through
        // the context menu.
        void saveAs (const juce::String& name)
        {
            auto& window = editor().getSaveWindow();
            window.setVisible (true);
            window.nameEditor.setText (name);
            window.buttonClicked (&window.saveButton);
        }

        static constexpr int width = 252, height = 200;
        ScopedTestFolders folders;
        EngineTestProcessor processor;
        std::unique_ptr<EnvelopeWrapper> wrapper;
    };
}

//==============================================================================
TEST (CurveFileText, WritesSixSignificantDigitsJoinedByBars)
{
    struct Case { std::vector<Point> points; const char* text; };
    // Six significant digits: 1/3 becomes 0.333333, 0.00001 becomes 1e-05 and 0.123456789 rounds
    // to 0.123457; no points gives the empty text.
    const Case cases[] = {
        { {}, "" },
        { { { 0.5, 0.25 } }, "0.5,0.25" },
        { { { 0.0, 1.0 }, { 1.0, 0.0 } }, "0,1|1,0" },
        { { { 1.0 / 3.0, 0.00001 }, { 0.0001, 0.123456789 } }, "0.333333,1e-05|0.0001,0.123457" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CurveFiles::formatText (juce::Array<Point> (c.points.data(), (int) c.points.size())), c.text);
}

TEST (CurveFileText, ReadsLeadingNumbersAndHoldsThemToTheEditor)
{
    struct Case { const char* text; std::vector<Point> points; };
    // Each coordinate is the number its field starts with: leading spaces are skipped, trailing
    // text such as "x" is dropped, a field without a number counts as 0, a missing y is 0 and a
    // third field is ignored; a trailing bar adds a point (0, 0).
    const Case cases[] = {
        { "", {} },
        { "0.5,0.25", { { 0.5, 0.25 } } },
        { "0.5,0.25|", { { 0.5, 0.25 }, { 0.0, 0.0 } } },
        { "|", { { 0.0, 0.0 }, { 0.0, 0.0 } } },
        { "  0.5,  0.25x|0.7", { { 0.5, 0.25 }, { 0.7, 0.0 } } },
        { "abc,def|,0.5", { { 0.0, 0.0 }, { 0.0, 0.5 } } },
        { "1e-1,2.5E-1|+0.5,.5", { { 0.1, 0.25 }, { 0.5, 0.5 } } },
        { "0.5,0.25,0.9", { { 0.5, 0.25 } } },
        // Outside the editor: held to its edges.
        { "-3,7|1.5,-0.25|nan,inf|1e999,-1e999", { { 0.0, 1.0 }, { 1.0, 0.0 }, { 0.0, 1.0 }, { 1.0, 0.0 } } },
        // Exponents of any length; hexadecimal is not a decimal number.
        { "1e9990000001,0.5e-99999999999|0x10,-0X1p3", { { 1.0, 0.0 }, { 0.0, 0.0 } } },
    };

    // Values outside 0 to 1, infinities included, are held to the nearer edge and "nan" counts as
    // 0; "0x10" and "-0X1p3" are read only up to the x, which gives 0.
    for (const auto& c : cases)
        EXPECT_EQ (CurveFiles::parseText (c.text), juce::Array<Point> (c.points.data(), (int) c.points.size())) << c.text;

    // 3000 points, more than a curve may hold; only maximumCurvePoints are kept.
    juce::StringArray many;
    for (int i = 0; i < 3000; ++i)
        many.add ("0.5,0.5");
    EXPECT_EQ (CurveFiles::parseText (many.joinIntoString ("|")).size(), UntrustedInput::maximumCurvePoints);
}

TEST (CurveFileNames, LegalVisibleAndShortNamesDirectlyInTheFolder)
{
    // 246 letters plus the 9 characters of ".zv3curve" make 255, the longest file name accepted.
    const juce::String longest = juce::String::repeatedString ("a", 255 - 9);

    struct Case { juce::String name, fileName; };
    // Slashes, backslashes, tabs and newlines become underscores, as does a leading dot, so
    // "../../escape" gives "_._.._escape"; spaces and "~" stay. The limit counts UTF-8 bytes: 123
    // two-byte "é" make 246 bytes and fit, 124 make 248 and give "".
    const Case cases[] = {
        { "Ramp", "Ramp.zv3curve" },
        { "   ", "   .zv3curve" },
        { "up/down\\left", "up_down_left.zv3curve" },
        { "../../escape", "_._.._escape.zv3curve" },
        { ".hidden", "_hidden.zv3curve" },
        { "..", "_..zv3curve" },
        { "tab\there\nnow", "tab_here_now.zv3curve" },
        { "~root", "~root.zv3curve" },
        { "", "" },
        { longest, longest + ".zv3curve" },
        { longest + "a", "" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 123), juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 123) + ".zv3curve" },
        { juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 124), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CurveFiles::makeFileName (c.name), c.fileName) << c.name;
}

TEST_F (CurveFileTest, ListsOnlyCurvesThatCanLoadWithIdsThatNeverRepeat)
{
    // Only files named *.zv3curve directly in a folder are listed: the dotted name is, while the
    // text file, the file in the subfolder, the folder with a curve's name and the
    // 1,200,000-character file are not.
    write (userFolder().getChildFile ("a.zv3curve"), "0,0.5");
    write (userFolder().getChildFile (".dotted.zv3curve"), "0,0.5");
    write (userFolder().getChildFile ("notes.txt"), "0,0.5");
    write (userFolder().getChildFile ("sub/in-subfolder.zv3curve"), "0,0.5");
    userFolder().getChildFile ("folder.zv3curve").createDirectory();
    write (userFolder().getChildFile ("huge.zv3curve"), juce::String::repeatedString ("0,0|", 300000));
    write (factoryFolder().getChildFile ("a.zv3curve"), "0,0.1");
    write (factoryFolder().getChildFile ("f.zv3curve"), "0,0.1");

    auto list = CurveFiles::listCurves (userFolder(), factoryFolder());

    juce::StringArray user, factory;
    juce::Array<int> userIds, factoryIds;
    for (const auto& e : list)
    {
        (e.isUser ? user : factory).add (e.fileName);
        (e.isUser ? userIds : factoryIds).add (e.id);
    }
    // Sorted so the name checks do not depend on the order the folders are read.
    user.sort (false);
    factory.sort (false);

    EXPECT_EQ (user.joinIntoString (","), ".dotted.zv3curve,a.zv3curve");
    EXPECT_EQ (factory.joinIntoString (","), "a.zv3curve,f.zv3curve");
    // User ids start at 30 and factory ids at 300, and user curves come first in the list.
    EXPECT_EQ (userIds, juce::Array<int> ({ 30, 31 }));
    EXPECT_EQ (factoryIds, juce::Array<int> ({ 300, 301 }));
    EXPECT_TRUE (list[0].isUser && list[1].isUser) << "user curves come first";

    // More user curves than fit below 300: the factory ids move up.
    for (int i = 0; i < 300; ++i)
        write (userFolder().getChildFile ("c" + juce::String (i) + ".zv3curve"), "0,0");
    list = CurveFiles::listCurves (userFolder(), factoryFolder());
    ASSERT_EQ (list.size(), 304);
    std::set<int> ids;
    for (const auto& e : list)
        ids.insert (e.id);
    // No id is given twice.
    EXPECT_EQ (ids.size(), 304u);
    EXPECT_EQ (list[301].id, 331);
    EXPECT_EQ (list[302].id, 332);
    EXPECT_FALSE (list[302].isUser);
}

TEST_F (CurveFileTest, LoadCurveSubmenuNamesTheCurvesWithoutExtension)
{
    MenuCopies prompts;
    // Answer 0 picks no item, so the menu only opens.
    choose (prompts, 0);
    ASSERT_EQ (prompts.menus.back().size(), 3u);
    EXPECT_EQ (prompts.menus.back()[0].text, "Add Node");
    EXPECT_EQ (prompts.menus.back()[1].text, "Save Curve");
    EXPECT_EQ (prompts.menus.back()[2].text, "Load Curve");
    // "Load Curve" carries a submenu even with no curve files.
    EXPECT_TRUE (prompts.curveItems().empty()) << "the submenu is there even without curves";

    write (factoryFolder().getChildFile ("Soft Hill.zv3curve"), "0,0.5");
    // A new wrapper is built after the file is written, so the new factory curve appears in its
    // list.
    wrapper = std::make_unique<EnvelopeWrapper> (processor.stateOwner, "v");
    wrapper->setSize (width, height);
    choose (prompts, 0);
    const auto items = prompts.curveItems();
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].text, "Soft Hill");
    // Listed by file name without ".zv3curve"; with no user curves the factory curve gets id 300.
    EXPECT_EQ (items[0].id, 300);
}

TEST_F (CurveFileTest, SaveWindowLayout)
{
    // The save window takes the editor's full bounds.
    editor().setSize (400, 200);
    auto& window = editor().getSaveWindow();
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (0, 0, 400, 200));
    // The name field is 200 by 30 and centred: (400 - 200) / 2 = 100 and (200 - 30) / 2 = 85. The
    // buttons sit 5 below it, 97 wide each with a gap of 6, together as wide as the field.
    EXPECT_EQ (window.nameEditor.getBounds(), juce::Rectangle<int> (100, 85, 200, 30));
    EXPECT_EQ (window.saveButton.getBounds(), juce::Rectangle<int> (100, 120, 97, 30));
    EXPECT_EQ (window.cancelButton.getBounds(), juce::Rectangle<int> (203, 120, 97, 30));
    EXPECT_EQ (window.saveButton.getButtonText(), "Save");
    EXPECT_EQ (window.cancelButton.getButtonText(), "Cancel");
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isAlwaysOnTop());
}

TEST_F (CurveFileTest, SavingWritesTheCurveAndListsIt)
{
    // Nodes set from outside write no weights, so the weights can be compared after saving.
    processor.state().setProperty ("v.n", "[[0.25, 0.5], [0.75, 0.125]]", nullptr);
    runPostedMessages();
    const auto weightsBefore = weights();

    MenuCopies prompts;
    choose (prompts, DrawableEnvelope::saveCurveItemId);
    auto& window = editor().getSaveWindow();
    ASSERT_TRUE (window.isVisible());

    // The slash becomes an underscore in the file name.
    window.nameEditor.setText ("My/Ramp");
    window.buttonClicked (&window.saveButton);

    const auto file = userFolder().getChildFile ("My_Ramp.zv3curve");
    ASSERT_TRUE (file.existsAsFile());
    // 0.25 x 252 = 63 and 0.5 x 200 = 100 sit on whole pixels; 0.75 x 252 = 189, 0.125 x 200 = 25.
    EXPECT_EQ (file.loadFileAsString(), "0.25,0.5|0.75,0.125");
    EXPECT_FALSE (window.isVisible());
    // The saved curve is listed among the user curves, whose ids start at 30.
    EXPECT_GE (idOf ("My_Ramp.zv3curve", true), 30);
    EXPECT_EQ (weights(), weightsBefore) << "saving leaves the state alone";
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1)
        << "no temporary file is left behind";

    // The window keeps the name and selects it all when it shows again.
    window.setVisible (true);
    EXPECT_EQ (window.nameEditor.getText(), "My/Ramp");
    // The whole name, 7 characters, is selected.
    EXPECT_EQ (window.nameEditor.getHighlightedRegion(), juce::Range<int> (0, 7));
}

TEST_F (CurveFileTest, RefusedNamesKeepTheWindowOpen)
{
    write (userFolder().getChildFile ("Taken.zv3curve"), "0,0");
    write (factoryFolder().getChildFile ("Factory Only.zv3curve"), "0,0");

    struct Case { juce::String name; const char* title; const char* message; };
    const Case cases[] = {
        { "", "Empty Name", "Please enter a name for your custom curve." },
        { "Taken", "Duplicate Name", "A curve already exists with that name. Please choose another name." },
        { juce::String::repeatedString ("x", 300), "Name Too Long", "Please choose a shorter name for your custom curve." },
    };

    for (const auto& c : cases)
    {
        // New prompts for each case, so the boxes counted are only that case's.
        ScriptedPrompts prompts;
        saveAs (c.name);
        ASSERT_EQ (prompts.boxes.size(), 1u) << c.name;
        EXPECT_EQ (prompts.boxes[0].title, c.title);
        EXPECT_EQ (prompts.boxes[0].message, c.message);
        EXPECT_EQ (prompts.boxes[0].buttons, juce::StringArray ("OK"));
        // After each refusal the window stays open for another name.
        EXPECT_TRUE (editor().getSaveWindow().isVisible()) << c.name;
    }

    // A factory curve of the same name is no duplicate.
    ScriptedPrompts prompts;
    // Only user curves count as duplicates, so the file is written to the user folder without a
    // box.
    saveAs ("Factory Only");
    EXPECT_TRUE (prompts.boxes.empty());
    EXPECT_TRUE (userFolder().getChildFile ("Factory Only.zv3curve").existsAsFile());
}

TEST_F (CurveFileTest, AWriteThatFailsIsReportedAndTheWindowStaysOpen)
{
    // A file where the curve folder should be: nothing can be written there.
    write (userFolder(), "not a folder");
    // Save errors go to the processor's notifications, not to a message box.
    CapturedMessages errors { processor.getNotifications() };
    ScriptedPrompts prompts;

    saveAs ("Lost");
    runPostedMessages();

    ASSERT_EQ (errors.messages.size(), 1);
    // The message gives the reason and the path of the file that could not be written.
    EXPECT_EQ (errors.messages[0], "ERROR: Couldn't save curve! Not a directory: "
                                   + userFolder().getChildFile ("Lost.zv3curve").getFullPathName());
    EXPECT_TRUE (editor().getSaveWindow().isVisible());
    EXPECT_TRUE (prompts.boxes.empty());
    // The file at the folder's path keeps its text.
    EXPECT_EQ (userFolder().loadFileAsString(), "not a folder");

    // Nothing half-written is left when the target cannot be replaced either.
    const auto folder = folders.root.getChildFile ("plain");
    folder.createDirectory();
    folder.getChildFile ("Busy.zv3curve").createDirectory();
    // Writing onto a directory fails with "Is a directory", and the folder still holds only that
    // directory, so no temporary file is left.
    EXPECT_EQ (CurveFiles::writeFile (folder.getChildFile ("Busy.zv3curve"), "0,0").getErrorMessage(), "Is a directory");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (CurveFileTest, ACurveCutShortByAFullDiskIsNotKeptAndTheReasonIsShown)
{
    processor.state().setProperty ("v.n", "[[0.25, 0.5], [0.75, 0.125]]", nullptr);
    runPostedMessages();
    // An existing user curve, which must survive the failed save.
    write (userFolder().getChildFile ("Kept.zv3curve"), "0,0|1,1");
    CapturedMessages errors { processor.getNotifications() };
    ScriptedPrompts prompts;

    const auto target = userFolder().getChildFile ("Tight.zv3curve");
    // The size of the list before the failed save, compared afterwards.
    const auto listed = editor().getCurveList().size();
    {
        // Room for 8 of the curve's 19 bytes, handed over 3 at a time.
        ScopedShortWrites fullAfter8 (8, 3);
        // "0.25,0.5|0.75,0.125" is 19 bytes, so the write runs out of room part way.
        saveAs ("Tight");
    }
    runPostedMessages();

    ASSERT_EQ (errors.messages.size(), 1);
    EXPECT_EQ (errors.messages[0], "ERROR: Couldn't save curve! No space left on device: " + target.getFullPathName());
    EXPECT_TRUE (editor().getSaveWindow().isVisible());
    // Only the earlier file remains: neither the cut-short curve nor a temporary file is kept, and
    // the list does not grow.
    EXPECT_EQ (userFolder().findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no),
               juce::Array<juce::File> (userFolder().getChildFile ("Kept.zv3curve")));
    EXPECT_EQ (editor().getCurveList().size(), listed);

    // With room the same name saves the whole curve.
    editor().getSaveWindow().buttonClicked (&editor().getSaveWindow().saveButton);
    EXPECT_EQ (target.loadFileAsString(), "0.25,0.5|0.75,0.125");
    EXPECT_FALSE (editor().getSaveWindow().isVisible());
}

//==============================================================================
TEST_F (CurveFileTest, LoadingACurveRebuildsTheEditorAndWritesTheState)
{
    // Both folders hold a "Flat.zv3curve"; the cases tell them apart by isUser.
    write (userFolder().getChildFile ("Flat.zv3curve"), "0,0.5|1,0.5");
    write (factoryFolder().getChildFile ("Flat.zv3curve"), "0.5,0");
    write (userFolder().getChildFile ("Outside.zv3curve"), "-0.5,2|1.7,-3");
    write (userFolder().getChildFile ("Empty.zv3curve"), "");
    // Lists the files just written, so idOf can find their ids.
    editor().refreshCurveList();

    struct Case { const char* fileName; bool isUser; std::vector<juce::Point<int>> centres; juce::String weights; };
    const Case cases[] = {
        // (1 - 0.5) x 127 = 63.5
        { "Flat.zv3curve", true, { { 0, 100 }, { 252, 100 } }, repeatedWeights (63, 127) },
        { "Flat.zv3curve", false, { { 126, 0 } }, repeatedWeights (127, 127) },
        // held to the edges: from the bottom-left to the top-right corner
        { "Outside.zv3curve", true, { { 0, 200 }, { 252, 0 } }, {} },
        { "Empty.zv3curve", true, {}, "null" },
    };

    for (const auto& c : cases)
    {
        MenuCopies prompts;
        choose (prompts, idOf (c.fileName, c.isUser));
        runPostedMessages();

        ASSERT_EQ (editor().getNumNodes(), (int) c.centres.size()) << c.fileName;
        for (size_t i = 0; i < c.centres.size(); ++i)
            EXPECT_EQ (editor().getNode ((int) i)->getBounds().getCentre(), c.centres[i]) << c.fileName;

        // The weights text is compared only where a case gives one; for "Outside" only the count
        // is checked.
        if (c.weights.isNotEmpty())
        {
            EXPECT_EQ (weights(), c.weights) << c.fileName;
        }
        // 127 weights for any curve with nodes, none for the empty file.
        EXPECT_EQ (UntrustedInput::readWeightList (weights()).size(), c.centres.empty() ? 0 : 127) << c.fileName;
        if (c.centres.empty())
        {
            EXPECT_EQ (nodes(), "null");
        }
    }
}

TEST_F (CurveFileTest, ACurveThatVanishedSaysSoAndLeavesTheCurve)
{
    const auto file = userFolder().getChildFile ("Gone.zv3curve");
    write (file, "0,0.5");
    editor().refreshCurveList();
    // The id is taken while the file is listed, and the file is deleted afterwards, so the editor
    // still offers the curve.
    const auto id = idOf ("Gone.zv3curve", true);
    file.deleteFile();

    // The curve the failed load must leave: centre 0.5 x 252 = 126, 0.25 x 200 = 50.
    processor.state().setProperty ("v.n", "[[0.5, 0.25]]", nullptr);
    runPostedMessages();

    MenuCopies prompts;
    choose (prompts, id);
    ASSERT_EQ (prompts.boxes.size(), 1u);
    EXPECT_EQ (prompts.boxes[0].title, "Unknown Curve");
    EXPECT_EQ (prompts.boxes[0].message, "There was a problem loading the curve.");
    // The failed load leaves the node where it was.
    ASSERT_EQ (editor().getNumNodes(), 1);
    EXPECT_EQ (editor().getNode (0)->getBounds().getCentre(), juce::Point<int> (126, 50));
}

TEST (FactoryCurves, AreInstalledWithTheFactoryDataAndLoad)
{
    const auto source = juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory/Curves");
    // The factory curve files in the source data, found with the editor's wildcard.
    const auto files = source.findChildFiles (juce::File::findFiles, false, CurveFiles::wildcard);
    ASSERT_GE (files.size(), 3);

    for (const auto& f : files)
    {
        juce::String text, problem;
        // readFile returns false and fills problem when a file cannot be read.
        ASSERT_TRUE (CurveFiles::readFile (f, text, problem)) << problem;
        const auto points = CurveFiles::parseText (text);
        EXPECT_GE (points.size(), 2) << f.getFileName();
        // Formatting the parsed points gives back the file's text, so each factory file is already
        // in the form the editor writes.
        EXPECT_EQ (CurveFiles::formatText (points), text) << f.getFileName() << " is not in the form the editor writes";
    }

    // The tests' factory folder is a copy of the installed data.
    const auto listed = CurveFiles::listCurves ({}, DataFolders::getFactoryCurveFolder());
    EXPECT_EQ (listed.size(), files.size());
}
