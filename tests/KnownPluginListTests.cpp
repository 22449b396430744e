// The known-plug-in list: pruned to instruments that are not this product, and kept
// in the settings file under "pluginList".

#include <gtest/gtest.h>
#include <thread>

#include "core/state/KnownPluginListStore.h"
#include "TestEnvironment.h"

namespace
{
    // Builds a VST description whose category and isInstrument flag follow one boolean; a uid of 0
    // means the name's hash is used, and the path is the name without spaces, so "Zelvanto 3" gets
    // "/usr/lib/vst/Zelvanto3.so".
    juce::PluginDescription describe (const juce::String& name, bool isInstrument, int uid = 0)
    {
        juce::PluginDescription d;
        d.name = name;
        d.pluginFormatName = "VST";
        d.category = isInstrument ? "Synth" : "Effect";
        d.manufacturerName = "Someone";
        d.version = "1.0";
        d.fileOrIdentifier = "/usr/lib/vst/" + name.removeCharacters (" ") + ".so";
        d.uniqueId = uid != 0 ? uid : name.hashCode();
        d.isInstrument = isInstrument;
        d.numInputChannels = 0;
        d.numOutputChannels = 2;
        return d;
    }

    // Sorted with case kept (sort (false)), so the result does not depend on the list's own order;
    // "Alpha Synth" comes before "ZELVANTO Pad" because 'A' sorts before 'Z'.
    juce::StringArray namesIn (const juce::KnownPluginList& list)
    {
        juce::StringArray names;
        for (auto& d : list.getTypes())
            names.add (d.name);
        names.sort (false);
        return names;
    }

    /** Plays the processor's part: prunes and stores on every change message. */
    struct ListOwner  : public juce::ChangeListener
    {
        ListOwner()   { list.addChangeListener (this); }
        // The listener is removed in the destructor body, while the list member is still alive.
        ~ListOwner() override  { list.removeChangeListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            // Only messages from the owned list count, so calls tells how many times listChanged
            // ran on it.
            if (source == &list)
            {
                ++calls;
                // listChanged may itself change the list, which posts another change message and
                // calls back here again.
                KnownPluginListStore::listChanged (list, settings);
            }
        }

        juce::KnownPluginList list;
        SettingsFile settings;
        int calls = 0;
    };

    juce::String storedText()
    {
        // A fresh reader sees only what reached the file.
        SettingsFile reader;
        return reader.getUserSettings()->getValue (KnownPluginListStore::settingsKey);
    }
}

TEST (KnownPluginList, ScanResultIsPrunedToInstrumentsAndSavedAtOnce)
{
    ScopedTestFolders folders;
    // The owner is built after the folders guard, so its settings file is the one inside the test
    // folders.
    ListOwner owner;

    // What a scan adds, on its own thread in real life, one entry at a time.
    owner.list.addType (describe ("Reverb", false));
    owner.list.addType (describe ("Alpha Synth", true));
    owner.list.addType (describe ("Zelvanto 3", true));
    // Only "Zelvanto 3" is expected to go; this entry differs from it in letter case and in its
    // second word and must survive.
    owner.list.addType (describe ("ZELVANTO Pad", true));   // letter case differs: stays
    owner.list.addType (describe ("Delay", false));
    owner.list.addToBlacklist (describe ("Delay", false).fileOrIdentifier);   // already there

    // The change messages run; the pruning's own changes call back once more.
    ASSERT_TRUE (dispatchUntil ([&] { return owner.calls >= 2; }, 10000));
    // Runs whatever is still queued, so no late change message can alter the list after the checks
    // below.
    ASSERT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (namesIn (owner.list), juce::StringArray ({ "Alpha Synth", "ZELVANTO Pad" }));

    const auto blacklist = owner.list.getBlacklistedFiles();
    // Reverb, Zelvanto 3 and Delay; Delay was blacklisted before pruning, and the loop below
    // checks that pruning does not add it a second time.
    EXPECT_EQ (blacklist.size(), 3);
    for (auto id : { "/usr/lib/vst/Reverb.so", "/usr/lib/vst/Zelvanto3.so", "/usr/lib/vst/Delay.so" })
    {
        int count = 0;
        for (auto& entry : blacklist)
            count += entry == id ? 1 : 0;
        EXPECT_EQ (count, 1) << id;
    }

    // The settings file holds the list already, without waiting for the delayed save.
    const auto text = storedText();
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr) << text;
    EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
    // Two PLUGIN entries plus three BLACKLISTED ones.
    EXPECT_EQ (xml->getNumChildElements(), 5);
    int plugins = 0, blacklisted = 0;
    for (auto* e : xml->getChildIterator())
    {
        plugins += e->hasTagName ("PLUGIN") ? 1 : 0;
        blacklisted += e->hasTagName ("BLACKLISTED") ? 1 : 0;
    }
    EXPECT_EQ (plugins, 2);
    EXPECT_EQ (blacklisted, 3);
}

TEST (KnownPluginList, StoredTextIsOneLineWithDeclarationAndRestoresTheSameList)
{
    ScopedTestFolders folders;

    juce::KnownPluginList list;
    list.addType (describe ("Alpha Synth", true));
    list.addType (describe ("Beta Synth", true));
    list.addToBlacklist ("/usr/lib/vst/broken.so");

    const auto text = KnownPluginListStore::createListText (list);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KNOWNPLUGINS>")) << text;
    // Neither a carriage return nor a line feed may appear anywhere in the text.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.contains ("<BLACKLISTED id=\"/usr/lib/vst/broken.so\"/>"));

    {
        SettingsFile settings;
        // The block ends the SettingsFile, so the reads below come from a fresh instance.
        KnownPluginListStore::store (list, settings);
        EXPECT_TRUE (SettingsFile::getUserFile().existsAsFile());
    }

    // The processor's next construction restores exactly this list, in its order
    // (the framework's own restore would reverse it at every start).
    SettingsFile settings;
    juce::KnownPluginList restored;
    ASSERT_TRUE (KnownPluginListStore::restore (restored, settings));
    // Equal text means equal entries in equal order.
    EXPECT_EQ (KnownPluginListStore::createListText (restored), text);
    EXPECT_EQ (restored.getBlacklistedFiles(), juce::StringArray ("/usr/lib/vst/broken.so"));

    // Nothing usable stored: the list is left as it was.
    struct Case { const char* stored; };
    // An empty value, text that does not parse, and XML with the wrong root tag.
    for (auto c : { Case { "" }, Case { "not xml <" }, Case { "<SOMETHING/>" } })
    {
        settings.getUserSettings()->setValue (KnownPluginListStore::settingsKey, c.stored);
        EXPECT_FALSE (KnownPluginListStore::restore (restored, settings)) << c.stored;
        // Still the two types restored above.
        EXPECT_EQ (restored.getNumTypes(), 2) << c.stored;
    }
}

TEST (KnownPluginList, RestoringAStoredListWritesItAgainOnTheChange)
{
    ScopedTestFolders folders;

    {
        SettingsFile settings;
        juce::KnownPluginList stored;
        stored.addType (describe ("Alpha Synth", true));
        stored.addType (describe ("Old Effect", false));   // an older list may still hold one
        KnownPluginListStore::store (stored, settings);
    }

    ListOwner owner;
    ASSERT_TRUE (KnownPluginListStore::restore (owner.list, owner.settings));
    // Restoring keeps the effect; it is removed only once the change message reaches listChanged.
    EXPECT_EQ (owner.list.getNumTypes(), 2);

    ASSERT_TRUE (dispatchUntil ([&] { return owner.calls >= 1; }, 10000));
    ASSERT_TRUE (runMessagesPostedSoFar());
    EXPECT_EQ (namesIn (owner.list), juce::StringArray ("Alpha Synth"));
    // Read back from the file, the framework gives the text without its declaration.
    EXPECT_EQ (storedText(), owner.list.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

TEST (KnownPluginList, PruningWhileAScanAddsEntriesLosesNoInstrument)
{
    juce::KnownPluginList list;
    // Distinct uids (1000 + i for synths, 5000 + i for effects) keep every entry separate.
    constexpr int perKind = 150;

    std::atomic<bool> scanning { true };
    std::thread scan ([&]
    {
        for (int i = 0; i < perKind; ++i)
        {
            list.addType (describe ("Synth " + juce::String (i), true, 1000 + i));
            list.addType (describe ("Effect " + juce::String (i), false, 5000 + i));
        }
        scanning = false;
    });

    // Prunes as often as it can while the other thread adds, to exercise pruning and adding at the
    // same moment.
    while (scanning)
        KnownPluginListStore::prune (list);

    scan.join();
    // Catches entries added after the last prune in the loop.
    KnownPluginListStore::prune (list);

    EXPECT_EQ (list.getNumTypes(), perKind);
    for (auto& d : list.getTypes())
        EXPECT_TRUE (d.isInstrument) << d.name;
    // Each of the 150 effects has its own path, so the blacklist holds one entry per effect.
    EXPECT_EQ (list.getBlacklistedFiles().size(), perKind);
}

TEST (KnownPluginList, RealDebianPluginsAreSortedByWhatTheyAre)
{
    const juce::File instrument ("/usr/lib/vst/amsynth_vst.so"), effect ("/usr/lib/vst/MVerb-vst.so");
    // Depends on packages on the machine, so the test is skipped rather than failed when they are
    // missing.
    if (! instrument.existsAsFile() || ! effect.existsAsFile())
        GTEST_SKIP() << "amsynth or MVerb VST2 not installed";

    ScopedTestFolders folders;
    juce::VSTPluginFormat format;
    juce::KnownPluginList list;

    for (auto& file : { instrument, effect })
    {
        juce::OwnedArray<juce::PluginDescription> found;
        // Reads the descriptions from the installed files.
        format.findAllTypesForFile (found, file.getFullPathName());
        ASSERT_FALSE (found.isEmpty()) << file.getFullPathName();
        for (auto* d : found)
            list.addType (*d);
    }

    // Returns true because it removed the effect.
    EXPECT_TRUE (KnownPluginListStore::prune (list));
    ASSERT_EQ (list.getNumTypes(), 1);
    EXPECT_EQ (list.getTypes()[0].fileOrIdentifier, instrument.getFullPathName());
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray (effect.getFullPathName()));
    // Nothing left to remove, so a second prune reports no change.
    EXPECT_FALSE (KnownPluginListStore::prune (list));
}
