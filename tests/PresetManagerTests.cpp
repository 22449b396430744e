// The preset manager against temporary factory and user folders: scanning,
// loading, saving, refusing damaged files and unsafe names.

#include <gtest/gtest.h>

#include "core/state/ZVPresetManager2.h"
#include "editor/NotificationToast.h"
#include "core/platform/DataFolders.h"
#include "core/state/ParameterSet.h"
#include "core/state/PresetState.h"
#include "EngineTestTree.h"
#include "LogCapture.h"
#include "SmallDisk.h"
#include "Snapshots.h"
#include "MouseEvents.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "TestEnvironment.h"

#include <map>
#include <sys/stat.h>

namespace
{
    /** The product's 116 parameters on a "PluginTree" state, without the rest of
        the processor (no log of its own, no preset manager of its own). */
    /** The parameter tree with the state properties a new processor has. */
    class PresetTestProcessor  : public EngineTestProcessor
    {
    public:
        // Sets the resolution, time signature and version properties on the shared state before
        // any manager is built from it. A save writes the state's own properties first and in
        // their order, so the round-trip test expects these four to lead the saved attributes.
        PresetTestProcessor()
        {
            tree.state.setProperty ("ppq", 960.0, nullptr);
            tree.state.setProperty ("nume", 4, nullptr);
            tree.state.setProperty ("deno", 4, nullptr);
            tree.state.setProperty ("version", "3.0.5", nullptr);
        }

        // Reference to the inherited tree, so this processor and NarrowProcessor are both reached
        // through `.tree` and handed to a manager the same way.
        juce::AudioProcessorValueTreeState& tree = valueTreeState;
    };

    /** Parameters unlike the product's: a loop length that ends at 16 and one
        parameter more. */
    class NarrowProcessor  : public PassThroughProcessor
    {
    public:
        // Two float parameters. The loop length runs from 1 to 16 in steps of 1 with default 1, so
        // a stored 64 is held to 16. "extra" runs from 0 to 1 with default 0.25, and that default
        // is what a file lacking it must fill in.
        static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "looplength", 1 }, "Loop Length",
                                                                     juce::NormalisableRange<float> (1.0f, 16.0f, 1.0f), 1.0f));
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "extra", 1 }, "Extra",
                                                                     juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
            return layout;
        }

        // Built from this processor with the type "PluginTree", the root name the preset files
        // carry, so the same files on disk are accepted for this narrower layout.
        juce::AudioProcessorValueTreeState tree { *this, nullptr, "PluginTree", makeLayout() };
    };

    // Counts change messages, so a test can compare the count before and after a call to see
    // whether the manager announced something.
    struct ChangeCounter  : juce::ChangeListener
    {
        // Change messages are delivered through the message loop, not inside the broadcasting
        // call, which is why tests pump the loop in changeArrivedSince instead of reading the
        // count at once.
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        int count = 0;
    };

    using Pairs = std::vector<std::pair<juce::String, juce::String>>;

    // Builds preset XML text. The given attributes go first, in order, then "presetname" when the
    // name is not empty, then "version" as "3.0.5" only if the attributes lack one. For example,
    // presetText ("Old", { { "version", "3.0.3" } }, { { "key", "24" } }) gives a PluginTree root
    // with version="3.0.3" then presetname="Old", and one PARAM child with id "key" and value
    // "24". Passing rootName makes a wrong-root or lower-case-root file.
    juce::String presetText (const juce::String& name, const Pairs& attributes = {}, const Pairs& params = {},
                             const juce::String& rootName = "PluginTree")
    {
        juce::XmlElement root (rootName);
        for (auto& [key, value] : attributes)
            root.setAttribute (key, value);
        if (name.isNotEmpty())
            root.setAttribute ("presetname", name);
        if (! root.hasAttribute ("version"))
            root.setAttribute ("version", "3.0.5");
        for (auto& [id, value] : params)
        {
            auto* p = root.createNewChildElement ("PARAM");
            p->setAttribute ("id", id);
            p->setAttribute ("value", value);
        }
        return root.toString();
    }

    /** Writes into the existing directory entry, so the walk order of a folder
        stays what it was when the files were created. */
    void writeInPlace (const juce::File& file, const juce::String& text)
    {
        // Creates the parent folder, so a file may be written into a folder that does not yet
        // exist, and the user-folder path can itself be written as a plain file.
        file.getParentDirectory().createDirectory();
        // A FileOutputStream on an existing file opens positioned at its end. The next two steps
        // rewind and cut it, so the old content is replaced without deleting the directory entry.
        juce::FileOutputStream out (file);
        // An ASSERT in a void helper ends only this helper on failure; the calling test carries
        // on, with the failure already recorded.
        ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
        out.setPosition (0);
        out.truncate();
        // Written as plain text with no byte-order mark and no line-ending conversion, so the
        // bytes on disk are exactly the given string, including the empty string.
        out.writeText (text, false, false, nullptr);
    }

    // Lists the preset files in the order the recursive directory iteration returns them, so a
    // test can give files roles by that order instead of relying on the order of their names.
    juce::Array<juce::File> walkOrder (const juce::File& folder)
    {
        juce::Array<juce::File> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.zv3pre", juce::File::findFiles))
            files.add (entry.getFile());
        return files;
    }

    /** Every file below a folder with its contents, to prove nothing was written.
        The desktop's own caches (~/.cache, written by the display stack under
        xvfb) are not ours and are left out. */
    std::map<juce::String, juce::MemoryBlock> snapshot (const juce::File& folder)
    {
        // Maps each full path to its contents. Comparing two snapshots shows any file added,
        // removed or changed below the folder.
        std::map<juce::String, juce::MemoryBlock> files;
        // Symbolic links are not followed, so a link pointing back at its own folder cannot make
        // the walk endless.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            if (entry.getFile().getFullPathName().contains ("/.cache"))
                continue;

            // Directories get an empty block, so a newly made empty folder still counts as a
            // difference between snapshots.
            juce::MemoryBlock data;
            if (! entry.isDirectory())
                entry.getFile().loadFileAsData (data);
            files[entry.getFile().getFullPathName()] = data;
        }
        return files;
    }

    // Takes only the names of a preset list, in list order, so the order can be compared as a
    // whole.
    juce::StringArray names (const juce::Array<PresetInfo>& list)
    {
        juce::StringArray result;
        for (auto& info : list)
            result.add (info.name);
        return result;
    }

    class PresetManagerTest  : public ::testing::Test
    {
    protected:
        // The listener is detached and the manager destroyed here, while the processor, toast
        // stack and log capture the manager was given are all still alive.
        void TearDown() override
        {
            if (manager != nullptr)
                manager->removeChangeListener (&changes);
            manager.reset();
        }

        // Both folders are looked up on each call rather than kept in the fixture, so any
        // environment change made inside a test is reflected in later calls.
        juce::File factoryFolder() const  { return DataFolders::getFactoryPresetFolder(); }
        juce::File userFolder() const     { return DataFolders::getUserPresetFolder(); }

        // Replacing the pointer destroys any earlier manager, so a test may make a fresh one per
        // loop pass. Tests read the preset list right after this returns, so construction already
        // scans both folders. The listener is attached only after construction.
        ZVPresetManager2& makeManager()
        {
            manager = std::make_unique<ZVPresetManager2> (processor.tree, processor.getNotifications());
            manager->addChangeListener (&changes);
            return *manager;
        }

        /** Runs the message loop until a change message has arrived since `before`. */
        bool changeArrivedSince (int before)
        {
            // At most 200 turns of 5 ms each, roughly a second in all. The loop stops as soon as
            // the count moves past `before`.
            for (int i = 0; i < 200 && changes.count == before; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
            return changes.count > before;
        }

        // Formats each toast from `since` onward as its type number, a space, then its message. In
        // these tests error toasts show as "0" and the save confirmation as "1".
        juce::StringArray newToastMessages (int since = 0) const
        {
            juce::StringArray messages;
            for (int i = since; i < stack.toasts.size(); ++i)
                messages.add (juce::String (stack.toasts[i]->type) + " " + stack.toasts[i]->message);
            return messages;
        }

        // Most tests need a factory "Init" so the manager starts with a current preset and does
        // not report missing factory presets.
        void writeFactoryInit()
        {
            writeInPlace (factoryFolder().getChildFile ("Init.zv3pre"), presetText ("Init"));
        }

        // Fields are built in this order: the stack is constructed from the processor's
        // notifications, so the processor must exist first. The manager is declared last and is
        // destroyed first.
        ScopedTestFolders folders;
        PresetTestProcessor processor;
        NotificationToast stack { processor.getNotifications() };   // the instance's window
        LogCapture logger;   // the current logger from before SetUp to after TearDown
        ChangeCounter changes;
        std::unique_ptr<ZVPresetManager2> manager;
    };
}

//==============================================================================
TEST_F (PresetManagerTest, InitComesFirstAndFactoryPresetsAreNumberedBeforeUserPresets)
{
    // `walk` holds the preset names in the order the folder walk returns the files. `expected` is
    // the factory part of the list the manager must produce.
    struct Case { std::vector<const char*> walk; std::vector<const char*> expected; };
    // The expected orders match each factory "Init", taken in walk order, being swapped into the
    // first slot. A, Init, B swaps slots 0 and 1 to give Init, A, B. A, B, Init swaps slots 0 and
    // 2 to give Init, B, A. For A, Init, Init the first swap gives Init, A, Init, and the second
    // moves the last "Init" to the front. Without any "Init" the walk order stands.
    const Case cases[] = {
        { { "A", "Init", "B" }, { "Init", "A", "B" } },
        { { "Init", "A", "B" }, { "Init", "A", "B" } },
        { { "A", "B", "Init" }, { "Init", "B", "A" } },
        { { "A" }, { "A" } },
        { { "A", "Init", "Init" }, { "Init", "A", "Init" } },   // the last "Init" ends first
        { { "A", "B" }, { "A", "B" } },
    };

    for (const auto& c : cases)
    {
        // Both folders are emptied for each case so no file from an earlier case joins the list.
        factoryFolder().deleteRecursively();
        userFolder().deleteRecursively();

        // Learn the folder's walk order first, then give the files their roles in it.
        for (size_t i = 0; i < c.walk.size(); ++i)
            writeInPlace (factoryFolder().getChildFile ("f" + juce::String ((int) i) + ".zv3pre"), "placeholder");
        // The placeholders were given numbered names only to learn the order. The roles are then
        // written into whatever file lands at each walk position.
        const auto order = walkOrder (factoryFolder());
        ASSERT_EQ ((size_t) order.size(), c.walk.size());
        // Each file is rewritten in place with its role's name and a description holding its walk
        // position, so the duplicate-Init case can tell which one came first.
        for (size_t i = 0; i < c.walk.size(); ++i)
            writeInPlace (order[(int) i], presetText (c.walk[i], { { "description", "walk " + juce::String ((int) i) } }));

        // A user "Init" is present in every case. It must not take the first slot, and it must be
        // the one found only when there is no factory "Init".
        writeInPlace (userFolder().getChildFile ("Init.zv3pre"), presetText ("Init", { { "description", "user" } }));

        auto& m = makeManager();
        const auto list = m.getPresetList();

        juce::StringArray expected;
        for (auto* n : c.expected) expected.add (n);
        // User presets follow all factory ones, so the single user file is always the last entry.
        expected.add ("Init");   // the user's "Init" stays last
        EXPECT_EQ (names (list), expected);

        // Indices run from 0 with no gaps, and exactly the first walk.size() entries are marked as
        // factory presets.
        for (int i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ (list[i].index, i);
            EXPECT_EQ (list[i].isFactory, i < (int) c.walk.size());
        }

        // Only the { A, Init, Init } case reaches this check: the "Init" found last in the walk
        // must now be first.
        if (c.walk.size() == 3 && juce::String (c.walk[2]) == "Init" && juce::String (c.walk[1]) == "Init")
        {
            EXPECT_EQ (list[0].description, "walk 2");
        }

        // Made current, not loaded; without a factory "Init" the user's one is found.
        const auto current = m.getCurrentPreset();
        // A factory "Init" is current when one exists; otherwise the user's "Init" is, and then
        // isFactory is false.
        EXPECT_EQ (current.name, "Init");
        EXPECT_EQ (current.isFactory, juce::String (c.expected[0]) == "Init");
        // The current preset is only recorded at construction. Nothing from the file is applied to
        // the state.
        EXPECT_FALSE (processor.tree.state.hasProperty ("presetname"));
    }
}

TEST_F (PresetManagerTest, ScanTakesEveryPresetFileBelowBothFoldersAndNothingElse)
{
    // Each file below tests one rule of the scan, and the sorted name list further down shows
    // which files are kept.
    writeFactoryInit();
    // Two folders deep in the factory folder, yet still listed and marked as factory.
    writeInPlace (factoryFolder().getChildFile ("Deep/er/Nested.zv3pre"), presetText ("Nested"));
    // A leading dot does not hide a preset from the scan.
    writeInPlace (userFolder().getChildFile (".Hidden.zv3pre"), presetText ("Hidden"));
    // A non-empty "plugin" attribute sets hasSynth and synthName; "author" is carried into the
    // entry.
    writeInPlace (userFolder().getChildFile ("Synth.zv3pre"), presetText ("Synth", { { "plugin", "Nekobi" }, { "author", "me" } }));
    // An empty "plugin" attribute counts as having no synth.
    writeInPlace (userFolder().getChildFile ("NoSynth.zv3pre"), presetText ("NoSynth", { { "plugin", "" } }));
    // A lower-case root is accepted here, and loading it gives a "PluginTree" state further down.
    writeInPlace (userFolder().getChildFile ("Lower.zv3pre"), presetText ("Lower", {}, {}, "plugintree"));
    // Text that is not XML, an empty file, a wrong root, another extension and an upper-case
    // extension are all left out of the expected list.
    writeInPlace (userFolder().getChildFile ("Junk.zv3pre"), "this is not xml");
    writeInPlace (userFolder().getChildFile ("Empty.zv3pre"), "");
    writeInPlace (userFolder().getChildFile ("Wrong.zv3pre"), presetText ("Wrong", {}, {}, "SomethingElse"));
    writeInPlace (userFolder().getChildFile ("Other.xml"), presetText ("Other"));
    writeInPlace (userFolder().getChildFile ("Upper.ZV3PRE"), presetText ("Upper"));
    // Neither a link cycle, nor a link to a device, nor a pipe may hang the scan.
    userFolder().getChildFile ("Loop").createSymbolicLink (userFolder(), true);
    // A link named like a preset that points at an endless device; reading it whole would never
    // finish, and it must not be listed.
    juce::File ("/dev/zero").createSymbolicLink (userFolder().getChildFile ("Zero.zv3pre"), true);
    // A named pipe with a preset's name. Opening a FIFO for reading blocks until a writer appears,
    // so the scan must skip it. Mode 0600 gives the owner read and write access only.
    ASSERT_EQ (::mkfifo (userFolder().getChildFile ("Pipe.zv3pre").getFullPathName().toRawUTF8(), 0600), 0);

    auto& m = makeManager();
    const auto list = m.getPresetList();

    juce::StringArray found = names (list);
    // Sorted because only the set of names is checked here, not the list order.
    found.sort (false);
    EXPECT_EQ (found, juce::StringArray ({ "Hidden", "Init", "Lower", "Nested", "NoSynth", "Synth" }));
    EXPECT_EQ (m.getNumPresets(), 6);

    const auto synth = m.getPresetByName ("Synth");
    EXPECT_TRUE (synth.hasSynth);
    EXPECT_EQ (synth.synthName, "Nekobi");
    EXPECT_EQ (synth.author, "me");
    EXPECT_FALSE (m.getPresetByName ("NoSynth").hasSynth);
    EXPECT_TRUE (m.getPresetByName ("Nested").isFactory);

    // Lookups that find nothing give the empty entry.
    for (auto info : { m.getPresetByIndex (-1), m.getPresetByIndex (6), m.getPresetByName ("synth"), m.getPresetByName ("") })
    {
        EXPECT_EQ (info.index, -1);
        EXPECT_EQ (info.file, juce::File());
        EXPECT_TRUE (info.name.isEmpty());
    }

    // The lower-case root loads as a "PluginTree" state.
    m.loadPreset (m.getPresetByName ("Lower").index);
    // The state takes the processor's tree type, not the file's lower-case root name.
    EXPECT_EQ (processor.tree.state.getType().toString(), "PluginTree");
    EXPECT_EQ (processor.tree.state["presetname"].toString(), "Lower");
}

TEST_F (PresetManagerTest, CategoriesComeFromTheFactorySubfolderNames)
{
    // The folders below give each way a category can come about, and the cases further down give
    // the category each preset must get.
    writeFactoryInit();
    writeInPlace (factoryFolder().getChildFile ("Bass/Low.zv3pre"), presetText ("Low"));
    writeInPlace (factoryFolder().getChildFile ("Keys/Deep/Pad.zv3pre"), presetText ("Pad"));
    writeInPlace (factoryFolder().getChildFile ("Keys/Keys/Twice.zv3pre"), presetText ("Twice"));
    writeInPlace (userFolder().getChildFile ("Bass/Mine.zv3pre"), presetText ("Mine"));
    writeInPlace (userFolder().getChildFile ("Other/Elsewhere.zv3pre"), presetText ("Elsewhere"));
    writeInPlace (userFolder().getChildFile ("Loose.zv3pre"), presetText ("Loose"));

    auto& m = makeManager();

    // Only the factory folder's top-level subfolders are listed: "Deep" and the inner "Keys" are
    // not.
    auto subfolders = m.getFactorySubfolders();
    subfolders.sort (false);
    EXPECT_EQ (subfolders, juce::StringArray ({ "Bass", "Keys" }));

    struct Case { const char* name; const char* category; };
    // The category is the preset's own folder name when that name is one of the factory
    // subfolders, and empty otherwise. "Pad" sits in "Deep", which is not a top-level subfolder,
    // so it gets "". "Twice" sits in an inner "Keys", so it gets "Keys". The user's "Bass" folder
    // gives "Bass", "Other" gives "", and files directly in either root folder give "".
    const Case cases[] = { { "Init", "" }, { "Low", "Bass" }, { "Pad", "" }, { "Twice", "Keys" },
                           { "Mine", "Bass" }, { "Elsewhere", "" }, { "Loose", "" } };

    for (const auto& c : cases)
        EXPECT_EQ (m.getPresetByName (c.name).category, juce::String (c.category)) << c.name;
}

TEST_F (PresetManagerTest, WithoutFactoryPresetsTheErrorIsShownAndUserPresetsStillLoad)
{
    // The first pass has no factory folder at all. The second has a folder whose only file is not
    // XML, so it still yields no factory presets.
    for (bool folderExists : { false, true })
    {
        factoryFolder().deleteRecursively();
        if (folderExists)
            writeInPlace (factoryFolder().getChildFile ("Broken.zv3pre"), "no xml here");

        // The same user file is rewritten in each pass, and its loop length of 12 proves user
        // presets still load.
        writeInPlace (userFolder().getChildFile ("C.zv3pre"), presetText ("C", {}, { { "looplength", "12" } }));
        // Log and toasts are cleared before the manager is built, so only what construction
        // produced is compared.
        logger.lines.clear();
        stack.toasts.clear();

        auto& m = makeManager();

        const juce::String message = "No factory presets found! This will probably break Zelvanto. Please re-install the plugin.";
        juce::StringArray expectedLines;
        // The log order is fixed: first the left-out file with its reason (second pass only), then
        // the two error lines.
        if (folderExists)
            expectedLines.add ("Preset file left out of the list: " + factoryFolder().getChildFile ("Broken.zv3pre").getFullPathName()
                               + " (it is not XML (syntax error))");
        expectedLines.add ("ERROR: " + message);
        expectedLines.add ("ERROR: No factory presets found at " + factoryFolder().getFullPathName());
        EXPECT_EQ (logger.lines, expectedLines);
        // Only the first message becomes a toast, as a single error toast; the line naming the
        // folder goes to the log alone.
        EXPECT_EQ (newToastMessages(), juce::StringArray ("0 ERROR: " + message));

        const auto list = m.getPresetList();
        ASSERT_EQ (list.size(), 1);
        EXPECT_EQ (list[0].index, 0);
        EXPECT_FALSE (list[0].isFactory);
        // There is no "Init" anywhere, so no preset is current and the index is -1.
        EXPECT_EQ (m.getCurrentPreset().index, -1);

        // What the processor does at construction: load "Init", which is not there.
        logger.lines.clear();
        // getPresetByName gives the empty entry, index -1, and loading that index only logs it as
        // out of bounds.
        m.loadPreset (m.getPresetByName ("Init").index);
        EXPECT_EQ (logger.lines, juce::StringArray ("Error loading preset with out of bounds index: -1"));

        // Index 0 is the one user preset.
        m.loadPreset (0);
        EXPECT_FLOAT_EQ (processor.get ("looplength"), 12.0f);
        EXPECT_EQ (m.getCurrentPreset().name, "C");
    }
}

//==============================================================================
TEST_F (PresetManagerTest, LoadingReplacesTheWholeStateWithTheFile)
{
    // Checks that a load replaces the whole state: every property, every parameter and the current
    // file all come from the preset file.
    writeFactoryInit();

    // Every parameter somewhere other than its default, as its own range allows.
    Pairs params;
    std::map<juce::String, float> expected;
    // Each parameter gets its own value: 0.37 of the way along its normalised range, snapped to a
    // legal value. For a range of 1 to 16 in steps of 1 that is 1 + 0.37 × 15 = 6.55, snapped to
    // 7.
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // Every parameter must be a ranged one, or its range cannot be read.
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();
        const auto value = range.snapToLegalValue (range.convertFrom0to1 (0.37f));
        params.push_back ({ ranged->paramID, juce::String (value) });
        expected[ranged->paramID] = value;
    }
    // Confirms the file covers all 116 parameters, so no value can come from an earlier state.
    ASSERT_EQ (params.size(), 116u);

    // A mix of known state properties and an unknown key; all of them, including "unknown.key",
    // must come back exactly as written.
    const Pairs attributes = { { "ppq", "960.0" }, { "nume", "3" }, { "deno", "8" },
                               { "midiClip", "NOn:60:100:0|NOff:60:480" }, { "clip.1", "NOn:62:90:0|NOff:62:960" },
                               { "crds", "0,1" }, { "chord.1", "0|0|127|0|0|0|0|127|0|0|0|0|254|3840" },
                               { "selC", "1" }, { "cc.1.cc", "74" }, { "cc.1.w", "[1, 2, 3]" }, { "unknown.key", "kept" } };
    const auto file = userFolder().getChildFile ("Full.zv3pre");
    writeInPlace (file, presetText ("Full", attributes, params));

    // A property that the file lacks. A load that only merged the file into the current state
    // would keep it.
    processor.tree.state.setProperty ("clip.2", "NOn:1:1:0", nullptr);   // not in the file

    auto& m = makeManager();
    const auto before = changes.count;
    m.loadPreset (m.getPresetByName ("Full").index);

    const auto& state = processor.tree.state;
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);

    // The state's properties must be exactly the file's attributes, the same count in the same
    // order with the same text, including "presetname" and "version" as the file holds them.
    ASSERT_EQ (state.getNumProperties(), xml->getNumAttributes());
    for (int i = 0; i < xml->getNumAttributes(); ++i)
    {
        EXPECT_EQ (state.getPropertyName (i).toString(), xml->getAttributeName (i));
        EXPECT_EQ (state[state.getPropertyName (i)].toString(), xml->getAttributeValue (i));
    }
    EXPECT_FALSE (state.hasProperty ("clip.2"));

    // A small tolerance, because each value went through its text form in the file.
    for (auto& [id, value] : expected)
        EXPECT_NEAR (processor.get (id), value, 1.0e-4f) << id;

    EXPECT_EQ (m.getCurrentPreset().file, file);
    // A successful load announces a change.
    EXPECT_TRUE (changeArrivedSince (before));
    EXPECT_EQ (stack.toasts.size(), 0);
}

TEST_F (PresetManagerTest, OlderFilesAreUpgradedOnLoad)
{
    writeFactoryInit();
    writeInPlace (userFolder().getChildFile ("Old.zv3pre"),
                  presetText ("Old", { { "version", "3.0.3" } }, { { "key", "24" } }));

    auto& m = makeManager();
    // Cleared after construction so only lines from this load are compared.
    logger.lines.clear();
    m.loadPreset (m.getPresetByName ("Old").index);

    EXPECT_FLOAT_EQ (processor.get ("key"), 2.0f);   // "Db Major"
    // A file older than "3.0.5" is upgraded on load, and the upgrade is logged with both version
    // numbers.
    EXPECT_EQ (logger.lines, juce::StringArray ("Need to upgrade preset from 3.0.3 to 3.0.5"));
}

TEST_F (PresetManagerTest, AnUnchangedFileIsPreparedOnceAndEveryLoadGetsATreeOfItsOwn)
{
    writeFactoryInit();
    const auto file = userFolder().getChildFile ("Old.zv3pre");
    // An old file whose key needs remapping, plus a loop length that must come through unchanged.
    writeInPlace (file, presetText ("Old", { { "version", "3.0.3" } }, { { "key", "24" }, { "looplength", "9" } }));

    auto& m = makeManager();
    const auto index = m.getPresetByName ("Old").index;

    // Three loads of one unchanged file must give the same result, however the manager reuses what
    // it prepared from it.
    for (int load = 0; load < 3; ++load)
    {
        logger.lines.clear();
        m.loadPreset (index);

        // The key is remapped once, whatever was kept, and every load logs the upgrade.
        EXPECT_FLOAT_EQ (processor.get ("key"), 2.0f) << load;
        EXPECT_FLOAT_EQ (processor.get ("looplength"), 9.0f) << load;
        EXPECT_EQ (logger.lines, juce::StringArray ("Need to upgrade preset from 3.0.3 to 3.0.5")) << load;

        // What a load put in place is the processor's own: a change to it
        // reaches no later load.
        EXPECT_FALSE (processor.tree.state.hasProperty ("selC")) << load;
        // Both the state's properties and its first child are changed after the load. If the next
        // load handed out the same tree, these changes would show up in it.
        processor.tree.state.setProperty ("selC", "1", nullptr);
        processor.tree.state.getChild (0).setProperty ("value", "1", nullptr);
    }

    // ValueTree's == compares the identity of the shared tree, so != proves two reads give
    // separate trees, while isEquivalentTo proves they hold the same content.
    const auto first = m.readPresetState (index);
    const auto second = m.readPresetState (index);
    EXPECT_NE (first, second);
    EXPECT_TRUE (first.isEquivalentTo (second));

    // A file that changed is read and checked again.
    writeInPlace (file, presetText ("Old", { { "version", "3.0.5" } }, { { "key", "24" }, { "looplength", "17" } }));
    logger.lines.clear();
    m.loadPreset (index);
    EXPECT_FLOAT_EQ (processor.get ("key"), 24.0f);
    EXPECT_FLOAT_EQ (processor.get ("looplength"), 17.0f);
    // A "3.0.5" file needs no upgrade, so nothing is logged.
    EXPECT_TRUE (logger.lines.isEmpty());

    // A value outside its range is held to it: the loop length takes its longest.
    writeInPlace (file, presetText ("Old", {}, { { "looplength", "500" }, { "key", "5" } }));
    logger.lines.clear();
    m.loadPreset (index);
    // Exactly one line, about the held value; the in-range key causes none.
    ASSERT_EQ (logger.lines.size(), 1);
    EXPECT_TRUE (logger.lines[0].endsWith ("\"looplength\" 500 became 128")) << logger.lines[0];
    EXPECT_FLOAT_EQ (processor.get ("looplength"), 128.0f);
    EXPECT_FLOAT_EQ (processor.get ("key"), 5.0f);
}

TEST_F (PresetManagerTest, WhatAFileGaveServesOnlyParametersLikeThoseItWasCheckedFor)
{
    writeFactoryInit();
    // Two files: one with a loop length beyond the narrow processor's 16, one within it.
    writeInPlace (userFolder().getChildFile ("Long.zv3pre"), presetText ("Long", {}, { { "looplength", "64" } }));
    writeInPlace (userFolder().getChildFile ("Short.zv3pre"), presetText ("Short", {}, { { "looplength", "8" } }));

    NarrowProcessor narrow;
    Notifications otherMessages;
    // A second manager over the narrow tree with its own notifications. It scans the same folders,
    // so the same files are listed for two different parameter layouts.
    ZVPresetManager2 other (narrow.tree, otherMessages);
    auto& m = makeManager();

    // Each file is loaded for the product's parameters first, then for others.
    m.loadPreset (m.getPresetByName ("Long").index);
    EXPECT_FLOAT_EQ (processor.get ("looplength"), 64.0f);

    logger.lines.clear();
    other.loadPreset (other.getPresetByName ("Long").index);
    ASSERT_EQ (logger.lines.size(), 1);
    // The same file loaded for the narrow layout is held to its own maximum of 16 and logged,
    // instead of reusing the value checked for the product's range.
    EXPECT_TRUE (logger.lines[0].endsWith ("\"looplength\" 64 became 16")) << logger.lines[0];
    EXPECT_FLOAT_EQ (narrow.tree.getRawParameterValue ("looplength")->load(), 16.0f);

    m.loadPreset (m.getPresetByName ("Short").index);
    // The product's state never gains the narrow layout's "extra" parameter.
    EXPECT_FALSE (processor.tree.state.getChildWithProperty ("id", "extra").isValid());

    other.loadPreset (other.getPresetByName ("Short").index);
    EXPECT_FLOAT_EQ (narrow.tree.getRawParameterValue ("looplength")->load(), 8.0f);
    const auto extra = narrow.tree.state.getChildWithProperty ("id", "extra");
    ASSERT_TRUE (extra.isValid());
    // The narrow state gains "extra" at its default of 0.25, because the file does not have it.
    EXPECT_FLOAT_EQ ((float) extra["value"], 0.25f);

    // And back: the product's parameters still get their own completion.
    m.loadPreset (m.getPresetByName ("Short").index);
    // Back on the product's layout, the state has exactly its 116 parameter children and no
    // "extra".
    EXPECT_EQ (processor.tree.state.getNumChildren(), 116);
    EXPECT_FALSE (processor.tree.state.getChildWithProperty ("id", "extra").isValid());
}

TEST_F (PresetManagerTest, ASavedPresetLoadsBackToTheSameStateAndSavesIdentically)
{
    writeFactoryInit();
    auto& m = makeManager();

    // Values away from their defaults, plus pattern properties, so the round trip can tell a
    // restore from a reset.
    processor.set ("looplength", 16.0f);
    processor.set ("key", 30.0f);
    processor.set ("n.a", 100.0f);
    processor.set ("swingamount", 0.6f);
    processor.tree.state.setProperty ("crds", "0,1", nullptr);
    processor.tree.state.setProperty ("chord.1", "127|0|0|0|127|0|0|127|0|0|0|0|381|1920", nullptr);
    processor.tree.state.setProperty ("midiClip", "NOn:69:100:0|NOff:69:960", nullptr);

    // A copy of the state before saving, for comparing property order and values later.
    const auto stateBefore = processor.tree.copyState();
    m.savePreset ("Round Trip", "a description");

    // The file name is the preset name plus ".zv3pre", directly in the user folder.
    const auto file = userFolder().getChildFile ("Round Trip.zv3pre");
    ASSERT_TRUE (file.existsAsFile());
    const auto firstText = file.loadFileAsString();
    // The file starts with the standard XML declaration and carries no DOCTYPE.
    EXPECT_TRUE (firstText.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (firstText.contains ("DOCTYPE"));

    // The state's properties in their order, then the new preset attributes.
    const auto xml = juce::parseXML (firstText);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PluginTree");
    juce::StringArray expectedOrder;
    for (int i = 0; i < stateBefore.getNumProperties(); ++i)
        expectedOrder.add (stateBefore.getPropertyName (i).toString());
    // After the state's own properties come the three preset attributes, with "author" empty
    // because savePreset is given none.
    expectedOrder.addArray (juce::StringArray ({ "presetname", "author", "description" }));
    juce::StringArray order;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        order.add (xml->getAttributeName (i));
    EXPECT_EQ (order, expectedOrder);
    EXPECT_EQ (xml->getStringAttribute ("presetname"), "Round Trip");
    EXPECT_EQ (xml->getStringAttribute ("author"), "");
    EXPECT_EQ (xml->getStringAttribute ("description"), "a description");
    EXPECT_EQ (xml->getStringAttribute ("version"), "3.0.5");
    // Every parameter is saved as one child element.
    EXPECT_EQ (xml->getNumChildElements(), 116);

    const auto saved = m.getCurrentPreset();
    EXPECT_EQ (saved.file, file);
    EXPECT_FALSE (saved.isFactory);
    // A save shows a toast of type 1 and logs the same text.
    EXPECT_EQ (newToastMessages(), juce::StringArray ("1 Preset saved: " + file.getFullPathName()));
    EXPECT_TRUE (logger.lines.contains ("Preset saved: " + file.getFullPathName()));

    // Change everything, then load the file back.
    processor.set ("looplength", 3.0f);
    processor.set ("key", 0.0f);
    processor.tree.state.removeProperty ("crds", nullptr);
    // Loads back by the index the save made current.
    m.loadPreset (saved.index);

    EXPECT_FLOAT_EQ (processor.get ("looplength"), 16.0f);
    EXPECT_FLOAT_EQ (processor.get ("key"), 30.0f);
    EXPECT_FLOAT_EQ (processor.get ("n.a"), 100.0f);
    EXPECT_EQ (processor.tree.state["crds"].toString(), "0,1");
    // Every property the state had before the save comes back with the same text.
    for (int i = 0; i < stateBefore.getNumProperties(); ++i)
    {
        const auto name = stateBefore.getPropertyName (i);
        EXPECT_EQ (processor.tree.state[name].toString(), stateBefore[name].toString()) << name.toString();
    }

    // Saving the same state again must give byte-identical text, both the first and the second
    // time.
    m.savePreset ("Round Trip", "a description");
    EXPECT_EQ (file.loadFileAsString(), firstText);
    m.savePreset ("Round Trip", "a description");
    EXPECT_EQ (file.loadFileAsString(), firstText);
    // Two presets in all: the factory "Init" and this one, listed once however often it was saved.
    EXPECT_EQ (m.getNumPresets(), 2);   // replaced, listed once
}

TEST_F (PresetManagerTest, SavingUnderAFactoryNameWritesAUserPresetAndMakesItCurrent)
{
    writeFactoryInit();
    writeInPlace (factoryFolder().getChildFile ("Bass/Deep.zv3pre"), presetText ("Deep"));
    // A copy of the whole factory folder, to show that saves under factory names never touch it.
    const auto factoryBefore = snapshot (factoryFolder());

    auto& m = makeManager();
    processor.set ("looplength", 7.0f);

    // "Init" lies in the factory root and "Deep" in a factory subfolder; both saves must land in
    // the user folder root.
    for (auto* name : { "Init", "Deep" })
    {
        const auto before = changes.count;
        m.savePreset (name, "mine");

        const auto userFile = userFolder().getChildFile (juce::String (name) + ".zv3pre");
        EXPECT_TRUE (userFile.existsAsFile());

        const auto current = m.getCurrentPreset();
        EXPECT_EQ (current.file, userFile) << name;
        EXPECT_FALSE (current.isFactory) << name;
        EXPECT_EQ (current.name, juce::String (name));
        // A successful save announces a change.
        EXPECT_TRUE (changeArrivedSince (before));
    }

    EXPECT_EQ (snapshot (factoryFolder()), factoryBefore);
    // The two factory presets plus the two user presets of the same names.
    EXPECT_EQ (m.getNumPresets(), 4);
    EXPECT_TRUE (m.getPresetByName ("Init").isFactory);   // a lookup by name still finds the factory one first
    // Index 0 stays the factory "Init", so the user copy does not take the first slot.
    EXPECT_EQ (m.getPresetByIndex (0).name, "Init");
}

TEST_F (PresetManagerTest, NamesThatWouldLeaveTheUserFolderAreRefused)
{
    writeFactoryInit();
    auto& m = makeManager();
    // The folder exists beforehand, so the accepted saves below do not create it and the snapshot
    // starts from it.
    userFolder().createDirectory();

    // Names that climb out, contain a separator, are absolute, are empty or blank, or hold control
    // characters or a backslash. The last one is 236 characters, one more than the 235 accepted
    // further down.
    const juce::String refused[] = {
        "../escape", "../../../../outside", "sub/inside", "/tmp/absolute", "..", ".", "", "   ",
        "line\nbreak", "tab\tname", "back\\slash", "nul" + juce::String::charToString (1),
        juce::String::repeatedString ("n", 236) };

    const auto current = m.getCurrentPreset();

    for (const auto& name : refused)
    {
        // A snapshot of the whole test root, so a file written anywhere under it shows up.
        const auto filesBefore = snapshot (folders.root);
        const auto toastsBefore = stack.toasts.size();
        const auto changesBefore = changes.count;

        m.savePreset (name, "x");

        EXPECT_EQ (snapshot (folders.root), filesBefore) << name;
        // Each refusal gives exactly one error toast quoting the name as given.
        EXPECT_EQ (newToastMessages (toastsBefore),
                   juce::StringArray ("0 ERROR: Couldn't save preset! \"" + name + "\" cannot be used as a preset name"));
        EXPECT_EQ (m.getCurrentPreset().file, current.file);
        // A refused save still announces a change.
        EXPECT_TRUE (changeArrivedSince (changesBefore));
    }

    // The host's working folder gains nothing either (a name beginning with "~"
    // once put the framework's temporary file there).
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    const auto workingBefore = workingFolder.findChildFiles (juce::File::findFilesAndDirectories, false).size();

    // Names with spaces, punctuation, a leading tilde, dots only, a leading dot or non-ASCII
    // letters are allowed, as is the longest allowed length of 235.
    const juce::String accepted[] = { "Bass #1", "Chords: Jazz", "~root", "~", "...", ".hidden", "Ünïcødé Lead",
                                      juce::String::repeatedString ("n", 235) };

    for (const auto& name : accepted)
    {
        m.savePreset (name, "x");
        // Joined as text: a child lookup would read a leading "~" as the home folder.
        const juce::File file (userFolder().getFullPathName() + "/" + name + ".zv3pre");
        EXPECT_TRUE (file.existsAsFile()) << name;
        // Each accepted save becomes the current preset.
        EXPECT_EQ (m.getCurrentPreset().file, file);
    }

    // The working folder holds as many entries as before.
    EXPECT_EQ (workingFolder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), workingBefore);

    // Nothing but the accepted presets appeared anywhere.
    for (const auto& [path, data] : snapshot (folders.root))
        if (juce::File (path).existsAsFile())
        {
            // Any file left anywhere under the test root lies in the user or factory folder.
            EXPECT_TRUE (juce::File (path).isAChildOf (userFolder()) || juce::File (path).isAChildOf (factoryFolder())) << path;
        }
}

TEST_F (PresetManagerTest, ANameFromASharedPresetFileCannotSteerTheNextSave)
{
    writeFactoryInit();
    // A user file whose stored preset name is a relative path leading upward.
    writeInPlace (userFolder().getChildFile ("Shared.zv3pre"), presetText ("../../../../Escaped"));

    auto& m = makeManager();
    // A lookup by name finds the stored name as it is, and the load makes it current.
    m.loadPreset (m.getPresetByName ("../../../../Escaped").index);
    const auto current = m.getCurrentPreset();
    ASSERT_EQ (current.name, "../../../../Escaped");

    // The window's "Save" saves under the current preset's name.
    const auto before = snapshot (folders.root);
    // Saving under that name, as a save to the current preset would, must be refused like any
    // typed name.
    m.savePreset (current.name, current.description);

    // Nothing on disk changed, the last toast is an error, and the current preset keeps its file.
    EXPECT_EQ (snapshot (folders.root), before);
    EXPECT_EQ (stack.toasts.getLast()->type, Toast::error);
    EXPECT_EQ (m.getCurrentPreset().file, current.file);
}

TEST_F (PresetManagerTest, AFailedSaveKeepsTheCurrentPreset)
{
    writeFactoryInit();
    // A second factory preset to load, so the current preset differs from the "Init" the save will
    // try to use.
    writeInPlace (factoryFolder().getChildFile ("A.zv3pre"), presetText ("A"));
    auto& m = makeManager();
    m.loadPreset (m.getPresetByName ("A").index);

    // A file where the user folder should be: nothing can be written below it.
    userFolder().deleteRecursively();
    // writeInPlace creates the parent and writes the text where the folder was.
    writeInPlace (userFolder(), "in the way");
    logger.lines.clear();

    // Saving as "Init", a name a factory preset also has, so a failure must not switch to the
    // factory "Init".
    m.savePreset ("Init", "x");

    // The reason first, then the whole path, in the log and in the toast.
    const auto path = userFolder().getFullPathName() + "/Init.zv3pre";
    // The log and the toast carry the same text: the operating system's reason followed by the
    // full path of the file that could not be written.
    EXPECT_EQ (logger.lines, juce::StringArray ("ERROR: Couldn't save preset! Not a directory: " + path));
    EXPECT_EQ (newToastMessages(), juce::StringArray ("0 ERROR: Couldn't save preset! Not a directory: " + path));
    EXPECT_EQ (m.getCurrentPreset().name, "A");   // not the factory "Init" that merely shares the name
    // The file in the way is left as it was.
    EXPECT_EQ (userFolder().loadFileAsString(), "in the way");
}

// A settings folder deep in the file system (211 characters): the toast of a
// failed save or load names the whole path, over as many lines as it takes,
// so the user can tell which folder to look at.
TEST_F (PresetManagerTest, SaveAndLoadErrorsShowTheWholePathHoweverLong)
{
    // Builds a path of exactly 200 characters: "/folder 1", "/folder 2" and so on are appended
    // until it reaches 200, it is cut to 200, trailing separators and spaces are trimmed so it
    // does not end in a separator, and it is padded back to 200 with "x".
    juce::String deep = folders.root.getFullPathName();
    for (int i = 1; deep.length() < 200; ++i)
        deep << "/folder " << i;
    deep = deep.substring (0, 200).trimCharactersAtEnd ("/ ");
    deep << juce::String::repeatedString ("x", 200 - deep.length());
    ASSERT_EQ (deep.length(), 200);
    ASSERT_TRUE (juce::File (deep).createDirectory());
    // Points the configuration home at the deep folder for this test only.
    const ScopedEnvironment config ("XDG_CONFIG_HOME", deep.toRawUTF8());
    // Fixes the total length of the user data folder's path at the 211 characters the message
    // checks below rely on.
    ASSERT_EQ (DataFolders::getUserDataFolder().getFullPathName().length(), 211);

    writeFactoryInit();
    writeInPlace (userFolder().getChildFile ("Gone.zv3pre"), presetText ("Gone"));
    auto& m = makeManager();
    const auto gone = m.getPresetByName ("Gone");
    // The preset was found in the user folder below the deep path, so its messages carry the long
    // path.
    ASSERT_EQ (gone.file.getParentDirectory(), userFolder());

    ZV3DigitalLookAndFeel lookAndFeel;
    // The look and feel decides the toast's font. The scope guard clears it from the stack before
    // the look and feel, declared earlier, is destroyed.
    stack.setLookAndFeel (&lookAndFeel);
    const juce::ScopeGuard restore { [this] { stack.setLookAndFeel (nullptr); } };
    // The toast's width, and so the line wrapping, depends on the stack's bounds.
    stack.setBounds (0, 0, 800, 800);   // the window's size

    struct Case { const char* what; std::function<void()> fail; juce::String shown; };
    // One case deletes a listed file and then loads it; the other replaces the user folder with a
    // file and then saves. Each expected message holds the full long path.
    const Case cases[] =
    {
        { "load", [&] { gone.file.deleteFile(); m.loadPreset (gone.index); },
          "ERROR: Couldn't load preset! the file does not exist: " + gone.file.getFullPathName() },
        // A file where the user folder should be: nothing can be written below it.
        { "save", [&] { userFolder().deleteRecursively(); writeInPlace (userFolder(), "in the way"); m.savePreset ("Mine", "x"); },
          "ERROR: Couldn't save preset! Not a directory: " + userFolder().getFullPathName() + "/Mine.zv3pre" },
    };

    for (auto& c : cases)
    {
        // Names the case in any failure report from the checks below.
        SCOPED_TRACE (c.what);
        logger.lines.clear();
        const auto shownBefore = stack.toasts.size();
        c.fail();

        EXPECT_TRUE (logger.lines.contains (c.shown)) << logger.lines.joinIntoString ("\n");
        // Exactly one new toast per failure.
        ASSERT_EQ (stack.toasts.size(), shownBefore + 1);
        auto* toast = stack.toasts.getLast();
        EXPECT_EQ (toast->message, c.shown);

        // The toast stack is rendered to an image and written out for inspection; the ink checks
        // below read the same image.
        const auto image = stack.createComponentSnapshot (stack.getLocalBounds(), true, 1.0f);
        Snapshots::writePng (image, juce::String ("preset-") + c.what + "-error-long-path.png");

        // Whole: the toast holds the ink of the whole message drawn on one line.
        const auto font = ZV3DigitalLookAndFeel::fontFor (*toast, juce::Font (18.0f));
        const auto expected = Snapshots::textInkOnOneLine (c.shown, font, Toast::getColourForType (Toast::error));
        const auto textArea = toast->getBounds().withTrimmedRight (toast->getDismissAreaWidth());
        // Within 3 percent, the text area left of the dismiss control holds as much ink as the
        // whole message drawn on one line, so no part was cut off.
        EXPECT_NEAR ((double) Snapshots::textInk (image, textArea), (double) expected, 0.03 * expected);

        // Over the lines it needs: at least as many as the message's width on one
        // line over the width of the text's area, each with text in its middle.
        const auto textWidth = (float) (textArea.getWidth() - 10);
        // For example, a message 900 pixels wide in a 290-pixel text width needs ceil(3.1) = 4
        // lines.
        const auto linesNeeded = (int) std::ceil (font.getStringWidthFloat (c.shown) / textWidth);
        // At least three lines, so the path is long enough to test wrapping.
        ASSERT_GE (linesNeeded, 3);
        const auto lineHeight = font.getHeight();
        // Tall enough for every needed line plus 5 pixels of margin above and below.
        EXPECT_GE ((float) toast->getHeight(), (float) linesNeeded * lineHeight + 10.0f);

        const auto firstLineTop = (float) toast->getY() + 5.0f;   // the toast's margin
        for (int line = 0; line < linesNeeded; ++line)
        {
            // The middle of each line. With a toast top of 100 and 20-pixel lines, the first
            // line's middle is 105 + 10 = 115 and the second's is 135.
            const auto middle = juce::roundToInt (firstLineTop + ((float) line + 0.5f) * lineHeight);
            // A 6-pixel-high band across the line's middle.
            const juce::Rectangle<int> band (textArea.getX() + 5, middle - 3, (int) textWidth, 6);
            EXPECT_GT (Snapshots::textInk (image, band), 20) << "no text on line " << line + 1 << " at y " << middle;
        }

        // A click 10 pixels from the right edge, within the dismiss area.
        toast->mouseDown (MouseEvents::at (*toast, { toast->getWidth() - 10.0f, 10.0f }));
        // The toast is removed by a posted message, so the pending messages are run before the
        // count is checked.
        ASSERT_TRUE (runMessagesPostedSoFar());
        EXPECT_EQ (stack.toasts.size(), shownBefore);
    }
}

//==============================================================================
TEST_F (PresetManagerTest, LoadsThatFindNoFileChangeNothingButStillAnnounce)
{
    writeFactoryInit();
    writeInPlace (userFolder().getChildFile ("Gone.zv3pre"), presetText ("Gone"));
    auto& m = makeManager();
    // Both the tree object and its text are kept: a failed load must neither swap in another tree
    // nor change the current one.
    const auto stateObject = processor.tree.state;
    const auto stateText = processor.tree.state.toXmlString();

    // Below the range, one past the last preset and far beyond it.
    for (int index : { -1, m.getNumPresets(), 1000 })
    {
        logger.lines.clear();
        const auto before = changes.count;
        m.loadPreset (index);
        EXPECT_EQ (logger.lines, juce::StringArray ("Error loading preset with out of bounds index: " + juce::String (index)));
        EXPECT_TRUE (changeArrivedSince (before));
    }
    // Loads of out-of-range indices are only logged; none makes a toast.
    EXPECT_TRUE (stack.toasts.isEmpty());

    const auto gone = m.getPresetByName ("Gone");
    // The entry is still listed, but its file is gone.
    gone.file.deleteFile();
    logger.lines.clear();
    const auto before = changes.count;
    m.loadPreset (gone.index);

    // First a general line, then the reason with the full path.
    ASSERT_EQ (logger.lines.size(), 2);
    EXPECT_EQ (logger.lines[0], "Error loading preset data");
    EXPECT_EQ (logger.lines[1], "ERROR: Couldn't load preset! the file does not exist: " + gone.file.getFullPathName());
    EXPECT_TRUE (changeArrivedSince (before));
    EXPECT_EQ (processor.tree.state, stateObject);
    EXPECT_EQ (processor.tree.state.toXmlString(), stateText);
    // The "Init" made current at construction is still current.
    EXPECT_EQ (m.getCurrentPreset().name, "Init");
}

TEST_F (PresetManagerTest, DamagedFilesAreRefusedAndLeaveStateAndDiskAlone)
{
    juce::String deep;
    // 5000 nested opening tags that are never closed.
    for (int i = 0; i < 5000; ++i) deep << "<PluginTree>";

    struct Case { const char* what; juce::String text; };
    // Each case is written into one listed file: nothing at all, bytes that are not XML, a valid
    // preset with its last 20 characters cut off (losing the closing tag), a wrong root, nested
    // entity definitions, an entity naming an outside file, and the deep nesting.
    const Case cases[] = {
        { "empty", "" },
        { "not XML", "\x01\x02 garbage \xff" },
        { "cut short", presetText ("Victim", {}, { { "looplength", "9" } }).dropLastCharacters (20) },
        { "wrong root", presetText ("Victim", {}, {}, "PresetTree") },
        { "entity expansion", "<!DOCTYPE a [<!ENTITY b \"bbbbbbbb\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><PluginTree presetname=\"&c;\"/>" },
        { "external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/hostname\">]><PluginTree presetname=\"&e;\"/>" },
        { "deep nesting", deep },
    };

    writeFactoryInit();
    // The preset loaded first, whose state every failed load must leave in place.
    writeInPlace (userFolder().getChildFile ("Current.zv3pre"), presetText ("Current", { { "crds", "0" } }, { { "looplength", "5" } }));
    const auto victim = userFolder().getChildFile ("Victim.zv3pre");
    writeInPlace (victim, presetText ("Victim", {}, { { "looplength", "9" } }));

    auto& m = makeManager();
    m.loadPreset (m.getPresetByName ("Current").index);
    // The index is taken once, while the file is still valid, and reused for every damaged
    // version.
    const auto victimIndex = m.getPresetByName ("Victim").index;
    ASSERT_GE (victimIndex, 0);

    const auto stateObject = processor.tree.state;
    const auto stateText = processor.tree.state.toXmlString();

    for (const auto& c : cases)
    {
        writeInPlace (victim, c.text);
        // The snapshot is taken after the damaged text is written, so only changes made by the
        // load count.
        const auto disk = snapshot (folders.root);
        logger.lines.clear();
        const auto toastsBefore = stack.toasts.size();
        const auto changesBefore = changes.count;

        m.loadPreset (victimIndex);

        ASSERT_EQ (logger.lines.size(), 2) << c.what;
        EXPECT_EQ (logger.lines[0], "Error loading preset data") << c.what;
        // The reason before the path, which the toast shortens in its middle.
        const auto logged = logger.lines[1];
        EXPECT_TRUE (logged.startsWith ("ERROR: Couldn't load preset! ")) << c.what;
        // The log line ends with ": " and the full path of the file.
        EXPECT_TRUE (logged.endsWith (": " + victim.getFullPathName())) << c.what;
        // Keeps everything up to and including ": <path>" and then drops the path, leaving "ERROR:
        // Couldn't load preset! <reason>: ".
        const auto reasonPart = logged.upToLastOccurrenceOf (": " + victim.getFullPathName(), true, false)
                                      .dropLastCharacters (victim.getFullPathName().length());
        // Longer than the prefix plus ": ", so a reason was actually given.
        EXPECT_GT (reasonPart.length(), juce::String ("ERROR: Couldn't load preset! : ").length()) << c.what;
        const auto toasts = newToastMessages (toastsBefore);
        ASSERT_EQ (toasts.size(), 1) << c.what;
        // The toast begins with the same reason. Its end holds at least the file name, because a
        // long path may be shortened in the middle.
        EXPECT_TRUE (toasts[0].startsWith ("0 " + reasonPart)) << c.what;
        EXPECT_TRUE (toasts[0].endsWith ("/Victim.zv3pre")) << c.what;

        EXPECT_EQ (processor.tree.state, stateObject) << c.what;
        EXPECT_EQ (processor.tree.state.toXmlString(), stateText) << c.what;
        EXPECT_FLOAT_EQ (processor.get ("looplength"), 5.0f) << c.what;
        EXPECT_EQ (m.getCurrentPreset().name, "Current") << c.what;
        EXPECT_EQ (snapshot (folders.root), disk) << c.what;
        // Even a refused load announces a change.
        EXPECT_TRUE (changeArrivedSince (changesBefore)) << c.what;
    }

    // A scan lists the damaged file only when it is well-formed with the right
    // root; rescanning with all of them in place must not fail either.
    for (const auto& c : cases)
    {
        // Each damaged version in turn, rescanned with the rest in place.
        writeInPlace (victim, c.text);
        m.scanPresets();
        // At least "Init" and "Current" are listed whatever the damaged file holds.
        EXPECT_GE (m.getNumPresets(), 2);
    }
}

TEST_F (PresetManagerTest, ADamagedKeyCostsThatKeyAloneAndTheToastSaysWhich)
{
    // A 64-byte block's base64 text has the form size, dot, encoded bytes. Later cases keep the
    // encoded part and put an impossible size before the dot.
    juce::MemoryBlock block (64);
    const auto goodBlob = block.toBase64Encoding();

    // Each preset sets the loop length to 9 and the key to 5 beside its damage;
    // a damaged parameter takes its default (loop length 1, key 0).
    struct Case { const char* what; juce::String text; const char* toldOf; float loopLength; float key; };
    // Each damaged key costs only itself. A PARAM without a value drops the loop length to its
    // default of 1; a PARAM without an id drops only itself; "lots" and "nan" are not numbers;
    // "1e999" overflows to infinity and is reported even though "extra" is no parameter here. The
    // encoded attributes declare sizes that cannot be right and are left out, while the loop
    // length and key still load.
    const Case cases[] = {
        { "PARAM without value", "<PluginTree presetname=\"Victim\"><PARAM id=\"looplength\"/><PARAM id=\"key\" value=\"5\"/></PluginTree>",
          "a PARAM element lacks \"id\" or \"value\"", 1.0f, 5.0f },
        { "PARAM without id", "<PluginTree presetname=\"Victim\"><PARAM value=\"3\"/><PARAM id=\"looplength\" value=\"9\"/>"
                              "<PARAM id=\"key\" value=\"5\"/></PluginTree>",
          "a PARAM element lacks \"id\" or \"value\"", 9.0f, 5.0f },
        { "value not a number", presetText ("Victim", {}, { { "looplength", "lots" }, { "key", "5" } }),
          "the value of \"looplength\" is not a number", 1.0f, 5.0f },
        { "value not a number at all", presetText ("Victim", {}, { { "looplength", "9" }, { "key", "nan" } }),
          "the value of \"key\" is not a number", 9.0f, 0.0f },
        { "infinite value of no parameter", presetText ("Victim", {}, { { "extra", "1e999" }, { "looplength", "9" }, { "key", "5" } }),
          "the value of \"extra\" is not a number", 9.0f, 5.0f },
        { "absurd pluginblob", presetText ("Victim", { { "pluginblob", "99999999999." + goodBlob.fromFirstOccurrenceOf (".", false, false) } },
                                          { { "looplength", "9" }, { "key", "5" } }),
          "the instrument's own state (\"pluginblob\") is not a sane encoded block", 9.0f, 5.0f },
        { "negative pluginblob", presetText ("Victim", { { "pluginblob", "-1.AAAA" } }, { { "looplength", "9" }, { "key", "5" } }),
          "the instrument's own state (\"pluginblob\") is not a sane encoded block", 9.0f, 5.0f },
        { "absurd base64 attribute", presetText ("Victim", { { "base64:chunk", "2147483647.AAAA" } }, { { "looplength", "9" }, { "key", "5" } }),
          "attribute \"base64:chunk\" declares an impossible size", 9.0f, 5.0f },
    };

    writeFactoryInit();
    writeInPlace (userFolder().getChildFile ("Current.zv3pre"), presetText ("Current", {}, { { "looplength", "5" } }));
    const auto victim = userFolder().getChildFile ("Victim.zv3pre");
    // A placeholder so the preset is listed before its damaged text is written.
    writeInPlace (victim, presetText ("Victim"));
    auto& m = makeManager();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from "Current", with loop length 5, so the damaged preset's values of 9
        // or 1 cannot be left over from the case before.
        m.loadPreset (m.getPresetByName ("Current").index);
        writeInPlace (victim, c.text);
        logger.lines.clear();
        const auto toastsBefore = stack.toasts.size();

        m.loadPreset (m.getPresetByName ("Victim").index);

        // The damaged preset still loads and becomes current.
        EXPECT_EQ (m.getCurrentPreset().name, "Victim");
        EXPECT_FLOAT_EQ (processor.get ("looplength"), c.loopLength);
        EXPECT_FLOAT_EQ (processor.get ("key"), c.key);
        // Neither the instrument state nor the encoded chunk reaches the state once it was
        // refused.
        EXPECT_FALSE (processor.tree.state.hasProperty ("pluginblob"));
        EXPECT_FALSE (processor.tree.state.hasProperty ("chunk"));

        const juce::String leftOut ("was damaged; these parts were left out and the rest was restored: " + juce::String (c.toldOf));
        // (Besides, a preset without a version logs its upgrade.)
        logger.lines.removeString ("Need to upgrade preset from nover to 3.0.5");
        // The log names the file by its full path, while the toast names the preset by its quoted
        // name; both list what was left out.
        EXPECT_EQ (logger.lines, juce::StringArray ("ERROR: The preset " + victim.getFullPathName() + " " + leftOut));
        EXPECT_EQ (newToastMessages (toastsBefore), juce::StringArray ("0 ERROR: The preset \"Victim\" " + leftOut));
    }
}

TEST_F (PresetManagerTest, AnUnusableTimeSignatureIsMendedAsInAHostRestore)
{
    // Presets and host states go through one loader: a part of the time
    // signature that cannot be used becomes 4, with a line in the log that says
    // what the time signature became, and the rest loads.
    struct Case { const char* what; Pairs attributes; const char* told; };
    // An out-of-range denominator becomes 4 and keeps the numerator, giving 3/4. A zero numerator
    // becomes 4 and keeps the denominator, giving 4/8. An unreadable resolution becomes 960 and
    // leaves the time signature alone.
    const Case cases[] = {
        { "huge denominator", { { "deno", "4000000000" }, { "nume", "3" } },
          "ERROR: The saved time signature was not usable and was set to 3/4" },
        { "zero numerator",   { { "nume", "0" }, { "deno", "8" } },
          "ERROR: The saved time signature was not usable and was set to 4/8" },
        { "resolution not a number", { { "ppq", "lots" }, { "nume", "3" }, { "deno", "8" } },
          "ERROR: The saved resolution (\"ppq\") was not usable and was set to 960 ticks per quarter note; "
          "the time signature stays 3/8" },
    };

    writeFactoryInit();
    auto& m = makeManager();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // One file rewritten for each case and rescanned, so the list reflects its current text.
        const auto file = userFolder().getChildFile ("Odd Time.zv3pre");
        writeInPlace (file, presetText ("Odd Time", c.attributes, { { "looplength", "6" } }));
        m.scanPresets();
        logger.lines.clear();
        const auto toastsBefore = stack.toasts.size();

        m.loadPreset (m.getPresetByName ("Odd Time").index);

        EXPECT_TRUE (logger.lines.contains (c.told)) << logger.lines.joinIntoString ("\n");
        // A mended time signature is logged, not shown as a toast.
        EXPECT_TRUE (newToastMessages (toastsBefore).isEmpty());
        EXPECT_EQ (m.getCurrentPreset().name, "Odd Time");
        EXPECT_FLOAT_EQ (processor.get ("looplength"), 6.0f);

        const auto& state = processor.tree.state;
        // Each attribute that was written is checked. For example, "nume" "3" in the first case
        // stays 3, while "deno" "4000000000" becomes 4.
        for (auto& [key, value] : c.attributes)
        {
            const auto original = juce::String (value);
            const bool unusable = original == "4000000000" || original == "0" || original == "lots";
            if (juce::String (key) == "ppq")
                EXPECT_DOUBLE_EQ ((double) state["ppq"], 960.0);
            else
                EXPECT_EQ ((int) state[key], unusable ? 4 : original.getIntValue()) << key;
        }
    }
}

TEST_F (PresetManagerTest, TheHostMayReadTheListWhileItIsRescanned)
{
    writeFactoryInit();
    // Twenty user presets, so each rescan rebuilds a list worth reading.
    for (int i = 0; i < 20; ++i)
        writeInPlace (userFolder().getChildFile ("P" + juce::String (i) + ".zv3pre"), presetText ("P" + juce::String (i)));

    auto& m = makeManager();
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };

    struct Reader  : juce::Thread
    {
        Reader (ZVPresetManager2& mm, std::atomic<bool>& s, std::atomic<int>& r)
            : juce::Thread ("HostReader"), m (mm), stopFlag (s), count (r) {}

        void run() override
        {
            // Reads the count, then the last entry by that count, while scans on the main thread
            // may replace the list.
            while (! stopFlag)
            {
                const auto n = m.getNumPresets();
                const auto info = m.getPresetByIndex (n - 1);
                // An entry that has an index but no name would be a half-built entry, so the
                // reader stops and the count of reads stays lower.
                if (info.index != -1 && info.name.isEmpty())
                    break;
                // Reads the current preset's name string as well.
                juce::ignoreUnused (m.getCurrentPreset().name.length());
                ++count;
            }
        }

        ZVPresetManager2& m;
        std::atomic<bool>& stopFlag;
        std::atomic<int>& count;
    };

    Reader reader (m, stop, reads);
    reader.startThread();

    // Rescans go on until the reader has been reading among them for a while,
    // however late its thread starts (a scan takes well under a millisecond).
    for (int i = 0; i < 30 || (reads.load() < 100 && i < 100000); ++i)
        m.scanPresets();
    // The flag is set first, then the thread is given up to 5000 ms to finish.
    stop = true;
    reader.stopThread (5000);

    EXPECT_GT (reads.load(), 0);
    // The twenty user presets plus the factory "Init".
    EXPECT_EQ (m.getNumPresets(), 21);
}

TEST_F (PresetManagerTest, EachFileTheScanLeavesOutIsLoggedOnceWithItsReason)
{
    writeFactoryInit();
    const auto broken = userFolder().getChildFile ("Broken.zv3pre");
    const auto foreign = userFolder().getChildFile ("Foreign.zv3pre");
    // One file that is not XML and one with a root that is not a preset.
    writeInPlace (broken, "no xml here");
    writeInPlace (foreign, presetText ("Foreign", {}, {}, "PresetTree"));
    // Cleared before the manager exists, so the scan at construction counts too.
    logger.lines.clear();

    auto& m = makeManager();
    m.savePreset ("Mine", "");   // scans again
    // With construction, the save and this call, the folders have been scanned three times.
    m.scanPresets();

    const juce::StringArray expected {
        "Preset file left out of the list: " + broken.getFullPathName() + " (it is not XML (syntax error))",
        "Preset file left out of the list: " + foreign.getFullPathName() + " (its document is a PresetTree, not a preset)"
    };
    // Each left-out file appears exactly once over all three scans.
    for (auto& line : expected)
        EXPECT_EQ (std::count (logger.lines.begin(), logger.lines.end(), line), 1) << logger.lines.joinIntoString ("\n");
    // The wrong-root file is not listed.
    EXPECT_TRUE (m.getPresetByName ("Foreign").name.isEmpty());
}

//==============================================================================
TEST_F (PresetManagerTest, ASaveOnANearlyFullDiskKeepsTheOldFileAndSaysWhy)
{
    writeFactoryInit();
    const auto file = userFolder().getChildFile ("Mine.zv3pre");
    const auto path = file.getFullPathName();

    // Reads the saved loop length from the file on disk, or -1 when the file does not parse or has
    // no such parameter.
    const auto savedLoopLength = [&file]
    {
        const auto xml = juce::parseXML (file);
        if (xml != nullptr)
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == "looplength")
                    return param->getDoubleAttribute ("value");
        return -1.0;
    };

    // The tmpfs case runs only where the test may mount one; the other runs
    // everywhere, and the test says it skipped what it could not run.
    bool tmpfsSkipped = false;
    // The first pass cuts writes after 4,096 bytes; the second uses a small tmpfs when one can be
    // mounted.
    for (const bool onTmpfs : { false, true })
    {
        SCOPED_TRACE (onTmpfs ? "a 64 KB tmpfs with 4,096 bytes free" : "writes that stop after 4,096 bytes");
        // A fresh user folder each pass, so the tmpfs is mounted on an empty folder.
        userFolder().deleteRecursively();

        std::unique_ptr<ScopedSmallDisk> disk;
        if (onTmpfs)
        {
            disk = std::make_unique<ScopedSmallDisk> (userFolder(), 64 * 1024);
            // When the mount failed, the pass is skipped and noted for the report at the end.
            if (! disk->mounted())
            {
                tmpfsSkipped = true;
                continue;
            }
        }

        auto& m = makeManager();
        processor.set ("looplength", 9.0f);
        m.savePreset ("Mine", "mine");
        const auto before = file.loadFileAsString();
        ASSERT_TRUE (before.trimEnd().endsWith ("</PluginTree>"));
        // The saved file is larger than 4,096 bytes, so a save held to that much cannot finish.
        ASSERT_GT (file.getSize(), 4096);

        processor.set ("looplength", 12.0f);
        const auto shownBefore = stack.toasts.size();
        logger.lines.clear();
        {
            // The short writes, or the filled disk, last only for this block, so the save
            // afterward runs normally.
            std::unique_ptr<ScopedShortWrites> shortWrites;
            if (onTmpfs)
            {
                ASSERT_TRUE (disk->leaveFree (4096));
            }
            else
            {
                // Writes stop after 4,096 bytes for as long as this object lives.
                shortWrites = std::make_unique<ScopedShortWrites> (4096, 1 << 20);
            }

            m.savePreset ("Mine", "mine");
        }

        // The old preset stays whole and listed; the user reads why it was not saved.
        EXPECT_EQ (file.loadFileAsString(), before);
        EXPECT_EQ (savedLoopLength(), 9.0);
        EXPECT_EQ (logger.lines, juce::StringArray ("ERROR: Couldn't save preset! No space left on device: " + path));
        const auto toasts = newToastMessages (shownBefore);
        ASSERT_EQ (toasts.size(), 1);
        // The toast begins with the same reason; its path may be shortened.
        EXPECT_TRUE (toasts[0].startsWith ("0 ERROR: Couldn't save preset! No space left on device: ")) << toasts[0];
        EXPECT_EQ (m.getPresetByName ("Mine").file, file);
        EXPECT_EQ (m.getCurrentPreset().file, file);
        // No temporary file is left in the user folder.
        EXPECT_EQ (userFolder().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);

        // With room again the new state is written whole.
        if (onTmpfs)
        {
            // Removes the ".filler" file to give the disk room again.
            ASSERT_TRUE (userFolder().getChildFile (".filler").deleteFile());
        }
        m.savePreset ("Mine", "mine");
        // With room, the new loop length of 12 is written and the file is complete.
        EXPECT_EQ (savedLoopLength(), 12.0);
        EXPECT_TRUE (file.loadFileAsString().trimEnd().endsWith ("</PluginTree>"));
    }

    // The skip is reported only after the loop, so the pass that did run still counts.
    if (tmpfsSkipped)
        GTEST_SKIP() << "this system does not let the test mount a tmpfs, so the tmpfs case did not run";
}
