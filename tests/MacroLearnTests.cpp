// Macro learn: "Map"/"Unmap" completed by the hosted instrument's next parameter move,
// the "macroID" keys, and macro moves reaching the instrument, on the right threads.

#include <gtest/gtest.h>
#include <thread>

#include "core/plugin/MacroLearn.h"
#include "AllocationCounter.h"
#include "PassThroughProcessor.h"
#include "TestEnvironment.h"

namespace
{
    /** The processor's part: eight macro parameters, the state tree, and the three
        listener callbacks handed to MacroLearn as the processor hands them. */
    class MacroHost  : public PassThroughProcessor,
                       private juce::ValueTree::Listener,
                       private juce::AudioProcessorValueTreeState::Listener
    {
    public:
        MacroHost()
            : PassThroughProcessor ("MacroHost"),
              tree (*this, nullptr, "PluginTree", makeLayout()),
              learn (tree)
        {
            learn.attachToParameters();
            tree.state.addListener (this);
            for (int n = 1; n <= 8; ++n)
                tree.addParameterListener ("macro" + juce::String (n), this);
        }

        ~MacroHost() override
        {
            tree.state.removeListener (this);
            for (int n = 1; n <= 8; ++n)
                tree.removeParameterListener ("macro" + juce::String (n), this);
        }

        float macro (int number) const  { return tree.getRawParameterValue ("macro" + juce::String (number))->load(); }
        void setMacro (int number, float value)  { tree.getParameter ("macro" + juce::String (number))->setValueNotifyingHost (value); }
        juce::var key (int number) const  { return tree.state[juce::Identifier ("macroID" + juce::String (number))]; }
        bool hasKey (int number) const  { return tree.state.hasProperty (juce::Identifier ("macroID" + juce::String (number))); }

        juce::AudioProcessorValueTreeState tree;
        MacroLearn learn;

    private:
        static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            for (int n = 1; n <= 8; ++n)
                layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "macro" + juce::String (n), 1 },
                                                                         "Macro " + juce::String (n), 0.0f, 1.0f, 0.0f));
            return layout;
        }

        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& p) override  { learn.statePropertyChanged (t, p); }
        void parameterChanged (const juce::String& id, float value) override                     { learn.macroParameterChanged (id, value); }
    };

    /** Stands in for a hosted instrument: twenty plain parameters. */
    class FakeInstrument  : public PassThroughProcessor
    {
    public:
        FakeInstrument() : PassThroughProcessor ("FakeInstrument")
        {
            for (int i = 0; i < 20; ++i)
                addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p" + juce::String (i), 1 },
                                                             "P" + juce::String (i), 0.0f, 1.0f, 0.0f));
        }

        float value (int index) const  { return getParameters()[index]->getValue(); }
    };

    /** The processor's audioProcessorParameterChanged for its hosted instrument. */
    struct InstrumentReporter  : public juce::AudioProcessorListener
    {
        explicit InstrumentReporter (MacroLearn& l) : learn (l) {}
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override  { learn.instrumentParameterChanged (index, value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        MacroLearn& learn;
    };

    /** What the host hears of parameter changes. */
    struct HostRecorder  : public juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            const juce::ScopedLock sl (lock);
            changes.add ({ index, value });
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        bool heard (int index, float value) const
        {
            const juce::ScopedLock sl (lock);
            for (auto& c : changes)
                if (c.first == index && std::abs (c.second - value) < 1.0e-6f)
                    return true;
            return false;
        }

        juce::CriticalSection lock;
        // Room made in advance: the recorder stands for a host, and what the
        // host does in its callback must not count against the plug-in.
        juce::Array<std::pair<int, float>> changes = [] { juce::Array<std::pair<int, float>> a; a.ensureStorageAllocated (4096); return a; }();
    };

    /** Notes the thread of every write to the state tree. */
    struct StateWriteThreads  : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override
        {
            if (p.toString().startsWith ("macroID"))
                onMessageThread.add (juce::MessageManager::getInstance()->isThisTheMessageThread());
        }
        juce::Array<bool> onMessageThread;
    };

    class MacroLearnTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            synth.addListener (&reporter);
            host.addListener (&hostRecorder);
        }

        void TearDown() override
        {
            host.removeListener (&hostRecorder);
            synth.removeListener (&reporter);
        }

        /** The instrument reports that its parameter moved, as when the user turns it. */
        void move (int index, float value)  { synth.getParameters()[index]->setValueNotifyingHost (value); }

        void learn (int macroIndex, int parameterIndex)
        {
            host.learn.requestMap (macroIndex);
            move (parameterIndex, 0.5f);
        }

        std::vector<int> mappings() const
        {
            std::vector<int> m;
            for (int i = 0; i < 8; ++i)
                m.push_back (host.learn.getMapping (i));
            return m;
        }

        MacroHost host;
        FakeInstrument synth;
        InstrumentReporter reporter { host.learn };
        HostRecorder hostRecorder;
    };
}

TEST_F (MacroLearnTest, MapIsCompletedByTheNextInstrumentMoveWhichAlsoMovesTheMacro)
{
    host.learn.requestMap (2);
    EXPECT_EQ (host.learn.getPendingMap(), 2);
    EXPECT_EQ (host.learn.getMapping (2), -1);

    move (17, 0.4f);

    EXPECT_EQ (mappings(), std::vector<int> ({ -1, -1, 17, -1, -1, -1, -1, -1 }));
    ASSERT_TRUE (host.hasKey (3));
    EXPECT_TRUE (host.key (3).isInt());
    EXPECT_EQ ((int) host.key (3), 17);
    EXPECT_FLOAT_EQ (host.macro (3), 0.4f);
    EXPECT_TRUE (hostRecorder.heard (2, 0.4f));          // macro3 is the host's parameter 2
    EXPECT_EQ (host.learn.getPendingMap(), -1);
    EXPECT_EQ (host.learn.getPendingUnmap(), -1);

    // From now on the macro follows parameter 17, and only it.
    move (17, 0.6f);
    move (5, 0.9f);
    EXPECT_FLOAT_EQ (host.macro (3), 0.6f);
}

TEST_F (MacroLearnTest, UnmapIsCompletedByAMoveOfAnyParameter)
{
    learn (0, 5);
    learn (2, 17);
    host.learn.requestUnmap (2);
    EXPECT_EQ (host.learn.getMapping (2), 17);            // still linked until the instrument moves

    move (5, 0.3f);

    EXPECT_FALSE (host.hasKey (3));
    EXPECT_TRUE (host.hasKey (1));
    EXPECT_EQ (mappings(), std::vector<int> ({ 5, -1, -1, -1, -1, -1, -1, -1 }));
    EXPECT_FLOAT_EQ (host.macro (1), 0.3f);
    EXPECT_FLOAT_EQ (host.macro (3), 0.5f);                // left where the learn put it
}

TEST_F (MacroLearnTest, PendingRequestsTable)
{
    struct Case
    {
        const char* what;
        std::function<void (MacroLearn&)> requests;
        std::vector<int> expected;
    };

    const std::vector<Case> cases {
        { "one parameter drives two macros", [] (MacroLearn& l) { l.requestMap (0); }, { 9, -1, -1, -1, 9, -1, -1, -1 } },
        { "a second Map replaces the first", [] (MacroLearn& l) { l.requestMap (1); l.requestMap (6); }, { -1, -1, -1, -1, 9, -1, 9, -1 } },
        { "Map and Unmap of one macro end unmapped", [] (MacroLearn& l) { l.requestMap (3); l.requestUnmap (3); }, { -1, -1, -1, -1, 9, -1, -1, -1 } },
        { "Map of one and Unmap of another, both done", [] (MacroLearn& l) { l.requestMap (7); l.requestUnmap (4); }, { -1, -1, -1, -1, -1, -1, -1, 9 } },
        { "indexes outside the macros are ignored", [] (MacroLearn& l) { l.requestMap (8); l.requestMap (-1); l.requestUnmap (99); }, { -1, -1, -1, -1, 9, -1, -1, -1 } },
    };

    for (auto& c : cases)
    {
        MacroHost h;
        FakeInstrument s;
        InstrumentReporter r { h.learn };
        s.addListener (&r);

        h.learn.requestMap (4);                            // macro 5 follows parameter 9 already
        s.getParameters()[9]->setValueNotifyingHost (0.1f);

        c.requests (h.learn);
        s.getParameters()[9]->setValueNotifyingHost (0.25f);

        std::vector<int> got;
        for (int i = 0; i < 8; ++i)
        {
            got.push_back (h.learn.getMapping (i));
            EXPECT_EQ (h.hasKey (i + 1), got.back() >= 0) << c.what << " macro " << i + 1;
            if (got.back() >= 0)
            {
                EXPECT_FLOAT_EQ (h.macro (i + 1), 0.25f) << c.what << " macro " << i + 1;
            }
        }

        EXPECT_EQ (got, c.expected) << c.what;
        s.removeListener (&r);
    }
}

TEST_F (MacroLearnTest, MacroMovesReachTheMappedInstrumentParameter)
{
    learn (2, 12);

    // Turned on the message thread, the value waits for the block callback too.
    host.setMacro (3, 0.25f);
    EXPECT_FLOAT_EQ (synth.value (12), 0.5f);   // where the learn's move left it
    host.learn.applyPendingMacros (synth);
    EXPECT_FLOAT_EQ (synth.value (12), 0.25f);

    // An unmapped macro, and a mapping to a parameter the instrument lacks, go nowhere.
    host.tree.state.setProperty ("macroID2", 99, nullptr);
    EXPECT_EQ (host.learn.getMapping (1), 99);
    host.setMacro (1, 0.8f);
    host.setMacro (2, 0.8f);
    host.learn.applyPendingMacros (synth);
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ (synth.value (i), i == 12 ? 0.25f : 0.0f) << i;

    // A value moved for one instrument never reaches the next: a change of
    // instrument drops what still waits.
    host.setMacro (3, 0.75f);
    host.learn.discardPendingMacros();
    host.learn.applyPendingMacros (synth);
    EXPECT_FLOAT_EQ (synth.value (12), 0.25f);
}

// Two macros on one parameter moved between two blocks: the block hands the
// values on in the order they moved, so the parameter ends where the later
// move put it, whichever macro that was.
TEST_F (MacroLearnTest, WaitingValuesReachTheInstrumentInTheOrderTheyMoved)
{
    learn (0, 12);
    learn (3, 12);

    struct Case { int first, second; float firstValue, secondValue; };
    for (const auto& c : { Case { 1, 4, 0.3f, 0.6f }, Case { 4, 1, 0.2f, 0.7f }, Case { 1, 1, 0.9f, 0.1f } })
    {
        host.setMacro (c.first, c.firstValue);
        host.setMacro (c.second, c.secondValue);
        host.learn.applyPendingMacros (synth);
        EXPECT_FLOAT_EQ (synth.value (12), c.secondValue) << c.first << " then " << c.second;
    }
}

TEST (MacroLearn, StoredKeysTable)
{
    struct Case { const char* key; juce::var value; int index; int expected; };

    const std::vector<Case> cases {
        { "macroID3",  12,                       2, 12 },
        { "macroID3",  "17",                     2, 17 },   // as read back from XML
        { "macroID3",  "4.0",                    2, 4 },
        { "macroID3",  " 6 ",                    2, 6 },
        { "macroID3",  "abc",                    2, -1 },
        { "macroID3",  "",                       2, -1 },
        { "macroID3",  -3,                       2, -1 },
        { "macroID3",  1.0e12,                   2, -1 },
        { "macroID3",  juce::var (juce::Array<juce::var> { 1, 2 }), 2, -1 },
        { "macroID3x", 6,                        2, 6 },
        { "macroID03", 7,                        2, 7 },
        { "macroID8",  3,                        7, 3 },
        { "macroID9",  5,                       -1, 0 },
        { "macroID0",  5,                       -1, 0 },
        { "macroID",   5,                       -1, 0 },
        { "MacroID3",  5,                       -1, 0 },
        { "macroID99999999999", 5,              -1, 0 },
    };

    for (auto& c : cases)
    {
        MacroHost host;
        host.tree.state.setProperty (juce::Identifier (c.key), c.value, nullptr);

        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (host.learn.getMapping (i), i == c.index ? c.expected : -1)
                << c.key << " = " << c.value.toString() << ", macro index " << i;
    }

    // A removal, and keys of child trees, leave the links alone.
    MacroHost host;
    host.tree.state.setProperty ("macroID3", 12, nullptr);
    host.tree.state.removeProperty ("macroID3", nullptr);
    juce::ValueTree child ("CHILD");
    host.tree.state.appendChild (child, nullptr);
    child.setProperty ("macroID4", 3, nullptr);
    EXPECT_EQ (host.learn.getMapping (2), 12);
    EXPECT_EQ (host.learn.getMapping (3), -1);

    // A restored state re-announces its keys: those it names are replaced, the
    // others stay as they were.
    host.tree.state.setProperty ("macroID1", 4, nullptr);
    auto restored = juce::ValueTree::fromXml ("<PluginTree macroID2=\"9\" macroID3=\"1\"/>");
    host.tree.replaceState (restored);
    for (int i = 0; i < host.tree.state.getNumProperties(); ++i)
        host.tree.state.sendPropertyChangeMessage (host.tree.state.getPropertyName (i));
    EXPECT_EQ (host.learn.getMapping (0), 4);
    EXPECT_EQ (host.learn.getMapping (1), 9);
    EXPECT_EQ (host.learn.getMapping (2), 1);
}

TEST_F (MacroLearnTest, ALearnOffTheMessageThreadWritesTheStateOnTheMessageThread)
{
    StateWriteThreads writes;
    host.tree.state.addListener (&writes);
    host.learn.requestMap (2);

    std::size_t allocations = 1;
    std::thread instrumentThread ([&]
    {
        AllocationCounter::ScopedCount count;
        host.learn.instrumentParameterChanged (17, 0.4f);
        allocations = count.allocations();
    });
    instrumentThread.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (host.learn.getMapping (2), 17);             // in effect at once
    EXPECT_FLOAT_EQ (host.macro (3), 0.4f);
    EXPECT_FALSE (host.hasKey (3));                         // but not written from that thread
    EXPECT_TRUE (writes.onMessageThread.isEmpty());

    host.learn.writePendingToState();                       // the learn's timer, on its next tick
    ASSERT_TRUE (host.hasKey (3));
    EXPECT_EQ ((int) host.key (3), 17);
    EXPECT_EQ (writes.onMessageThread, juce::Array<bool> (true));

    // An unmap from that thread as well; a save right afterwards already sees it.
    host.learn.requestUnmap (2);
    std::thread ([&] { host.learn.instrumentParameterChanged (3, 0.1f); }).join();
    EXPECT_TRUE (host.hasKey (3));
    host.learn.writePendingToState();
    EXPECT_FALSE (host.hasKey (3));
    EXPECT_EQ (host.learn.getMapping (2), -1);

    host.tree.state.removeListener (&writes);
}

TEST_F (MacroLearnTest, MacroMovesOffTheMessageThreadWaitForTheBlockCallback)
{
    learn (2, 17);
    synth.getParameters()[17]->setValue (0.0f);

    auto* macro3 = host.tree.getParameter ("macro3");
    std::size_t allocations = 1;
    std::thread automation ([&]
    {
        AllocationCounter::ScopedCount count;
        macro3->setValueNotifyingHost (0.7f);
        allocations = count.allocations();
    });
    automation.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_FLOAT_EQ (synth.value (17), 0.0f);               // not touched from the host's thread

    // What the block callback does while it holds the instrument lock.
    {
        AllocationCounter::ScopedCount count;
        host.learn.applyPendingMacros (synth);
        EXPECT_EQ (count.allocations(), 0u);
    }
    EXPECT_FLOAT_EQ (synth.value (17), 0.7f);

    synth.getParameters()[17]->setValue (0.1f);
    host.learn.applyPendingMacros (synth);                   // each value is handed on once
    EXPECT_FLOAT_EQ (synth.value (17), 0.1f);
}

TEST_F (MacroLearnTest, ResetRemovesEveryLinkAndWhatWasStillOnItsWay)
{
    learn (0, 5);
    learn (2, 17);
    host.setMacro (1, 0.6f);

    // A learn from the instrument's thread whose state write has not happened yet.
    host.learn.requestMap (4);
    std::thread ([&] { host.learn.instrumentParameterChanged (7, 0.5f); }).join();
    host.learn.requestMap (6);
    host.learn.requestUnmap (0);

    host.learn.resetMappings();

    EXPECT_EQ (mappings(), std::vector<int> (8, -1));
    for (int n = 1; n <= 8; ++n)
    {
        EXPECT_FALSE (host.hasKey (n)) << n;
        EXPECT_FLOAT_EQ (host.macro (n), 0.0f) << n;
    }
    EXPECT_EQ (host.learn.getPendingMap(), -1);
    EXPECT_EQ (host.learn.getPendingUnmap(), 0);            // a pending Unmap stays

    host.learn.writePendingToState();
    EXPECT_FALSE (host.hasKey (5));
}

TEST (MacroLearn, RealDebianInstrumentIsMappedAndDriven)
{
    juce::File file ("/usr/lib/vst/amsynth_vst.so");
    if (! file.existsAsFile())
        file = juce::File ("/usr/lib/vst/Nekobi-vst.so");
    if (! file.existsAsFile())
        GTEST_SKIP() << "no Debian VST2 instrument installed";

    ScopedTestFolders folders;
    juce::VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, file.getFullPathName());
    ASSERT_FALSE (found.isEmpty());

    juce::String error;
    auto instrument = format.createInstanceFromDescription (*found.getFirst(), 44100.0, 512, error);
    ASSERT_NE (instrument, nullptr) << error;
    instrument->prepareToPlay (44100.0, 512);

    // A parameter that keeps the values it is given.
    const auto& parameters = instrument->getParameters();
    int target = -1;
    for (int i = 0; i < parameters.size() && target < 0; ++i)
    {
        parameters[i]->setValue (0.3f);
        const auto a = parameters[i]->getValue();
        parameters[i]->setValue (0.65f);
        if (std::abs (a - 0.3f) < 0.01f && std::abs (parameters[i]->getValue() - 0.65f) < 0.01f)
            target = i;
    }
    ASSERT_GE (target, 0) << "no continuous parameter in " << file.getFullPathName();

    MacroHost host;
    InstrumentReporter reporter { host.learn };
    instrument->addListener (&reporter);

    host.learn.requestMap (2);
    parameters[target]->setValueNotifyingHost (0.3f);
    EXPECT_EQ (host.learn.getMapping (2), target);
    EXPECT_EQ ((int) host.key (3), target);
    EXPECT_NEAR (host.macro (3), 0.3f, 1.0e-3f);

    host.setMacro (3, 0.65f);
    host.learn.applyPendingMacros (*instrument);
    EXPECT_NEAR (parameters[target]->getValue(), 0.65f, 0.01f);

    std::thread ([&] { host.setMacro (3, 0.2f); }).join();
    EXPECT_NEAR (parameters[target]->getValue(), 0.65f, 0.01f);
    host.learn.applyPendingMacros (*instrument);
    EXPECT_NEAR (parameters[target]->getValue(), 0.2f, 0.01f);

    instrument->removeListener (&reporter);
    instrument->releaseResources();
}
