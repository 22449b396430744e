// The curve editor and its binding to a lane of the state: the weights and
// nodes texts, the order of the writes, curves set from elsewhere and whole
// states restored from a host's thread, adding, limiting, dragging and
// removing nodes, moving the whole curve, and what the editor paints.

#include <gtest/gtest.h>
#include <thread>

#include "core/state/UntrustedInput.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"
#include "editors/EnvelopeWrapper.h"
#include "editors/NodeConstrainer.h"
#include "EngineTestTree.h"
#include "HostThreadRestore.h"
#include "MouseEvents.h"
#include "ProcessorProbe.h"
#include "PropertyLog.h"
#include "ScriptedPrompts.h"
#include "Snapshots.h"
#include "CurveTestHelpers.h"
#include "TestEnvironment.h"

namespace
{
    using Point = juce::Point<double>;
    using MouseEvents::leftButton;
    // Right-button modifiers for presses that open a context menu; the releases in these tests
    // carry no modifiers.
    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

    /** Counts the curve change messages of an editor. */
    struct ChangeCounter  : juce::ChangeListener
    {
        // Registers at construction and unregisters in the destructor, so a counter must not
        // outlive the broadcaster it holds by reference.
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)  { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override  { broadcaster.removeChangeListener (this); }
        // JUCE delivers change messages through the message loop and may merge several into one
        // callback, so the count only settles after posted messages run, and most tests check it
        // as at least one.
        void changeListenerCallback (juce::ChangeBroadcaster*) override  { ++count; }
        juce::ChangeBroadcaster& broadcaster;
        int count = 0;
    };

    /** Records the properties set on a tree, in order. */
    class CurveEditorTest  : public ::testing::Test
    {
    protected:
        // With 127 weight samples, sample i sits at x = 2i, so samples 0 to 126 span x = 0 to 252;
        // the worked numbers in these tests rely on both sizes.
        static constexpr int width = 252, height = 200;   // a sample every 2 pixels

        // Each test starts with the editor sized and the messages queued by construction and
        // resizing delivered, so nodes are placed against a 252 by 200 area.
        void SetUp() override
        {
            wrapper.setSize (width, height);
            runPostedMessages();
        }

        DrawableEnvelope& editor()   { return wrapper.getEnvelope(); }
        // The lane prefix "v" given to the wrapper yields the keys "v.w" for the weights and "v.n"
        // for the nodes; both are read back as text.
        juce::String weights()       { return state()["v.w"].toString(); }
        juce::String nodes()         { return state()["v.n"].toString(); }
        juce::ValueTree& state()     { return processor.state(); }

        /** Adds nodes at these centres through the context menu, as the user does. */
        void addNodes (std::initializer_list<juce::Point<int>> centres)
        {
            // These prompts answer the context menu with the add-node item for as long as they
            // live, which is the clicks of this call.
            ScriptedPrompts prompts;
            prompts.menuAnswer = DrawableEnvelope::addNodeItemId;
            for (auto c : centres)
            {
                // The node is added on the right press, where the menu opens (the weights test
                // adds nodes with presses alone); the release completes the gesture as a user
                // gives it.
                editor().mouseDown (MouseEvents::at (editor(), c.toFloat(), rightButton));
                editor().mouseUp (MouseEvents::at (editor(), c.toFloat()));
            }
            // Lets the editor's posted change messages reach the wrapper, so both keys are written
            // before the caller reads them.
            runPostedMessages();
        }

        juce::Point<int> centreOf (int i)
        {
            // Nodes are 10 by 10, so the centre is the node's position plus 5 on each axis; tests
            // compare centres with the points they clicked.
            return editor().getNode (i)->getBounds().getCentre();
        }

        void dragNode (int i, juce::Point<int> to)
        {
            auto* node = editor().getNode (i);
            // (5, 5) is the middle of a 10 by 10 node, so a drag that ends at `to` asks for the
            // node's centre at `to`, before its limits apply.
            const juce::Point<float> grab (5.0f, 5.0f);
            node->mouseDown (MouseEvents::at (*node, grab, leftButton));
            // The target is converted into the node's coordinates before anything moves, because
            // the node moves during the drag.
            const auto local = node->getLocalPoint (&editor(), to).toFloat();
            auto drag = MouseEvents::at (*node, local, leftButton);
            // The drag event is built by hand so that its press position is the grab point, its
            // press time is this event's time and it counts one click; the rest comes from an
            // ordinary event at the target.
            node->mouseDrag (juce::MouseEvent (drag.source, local, leftButton, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               node, node, drag.eventTime, grab, drag.eventTime, 1, false));
            // The release converts the target again, since the drag has already moved the node.
            node->mouseUp (MouseEvents::at (*node, node->getLocalPoint (&editor(), to).toFloat()));
            runPostedMessages();
        }

        void dragBackground (int fromX, int toX)
        {
            // Both points lie on y = 150; only the sideways distance matters to the checks of a
            // background drag.
            const juce::Point<float> from ((float) fromX, 150.0f), to ((float) toX, 150.0f);
            editor().mouseDown (MouseEvents::at (editor(), from, leftButton));
            editor().mouseDrag (MouseEvents::at (editor(), to, leftButton));
            editor().mouseUp (MouseEvents::at (editor(), to));
            runPostedMessages();
        }

        // Declared before the wrapper, so the processor is built first and destroyed last; the
        // wrapper is bound to its state owner.
        EngineTestProcessor processor;
        EnvelopeWrapper wrapper { processor.stateOwner, "v" };
    };
}

//==============================================================================
TEST_F (CurveEditorTest, WeightsOfCurvesWithHandComputedHeights)
{
    // W = 252: sample i lies at x = 2i. H = 200.
    struct Case
    {
        const char* what;
        std::vector<juce::Point<int>> centres;
        // Weight is (1 - y / 200) x 127, truncated: y = 50 gives 95.25, read as 95.
        std::vector<std::pair<int, int>> expected;   // (sample, weight)
    };

    // Samples left of the first node take its weight and samples right of the last take the last
    // node's; nodes at x = 100 and 200 sit at samples 50 and 100, so sample 75 (x = 150) lies half
    // way.
    const Case cases[] = {
        // (1 - 50/200) x 127 = 95.25
        { "one node 50 below the top", { { 126, 50 } }, { { 0, 95 }, { 63, 95 }, { 126, 95 } } },
        { "a node on the top edge", { { 126, 0 } }, { { 0, 127 }, { 126, 127 } } },
        { "a node on the bottom edge", { { 126, 200 } }, { { 0, 0 }, { 126, 0 } } },
        // lead-in at 95, (1 - 100/200) x 127 = 63.5 half way, lead-out (1 - 150/200) x 127 = 31.75
        { "lead-in and lead-out", { { 100, 50 }, { 200, 150 } },
          { { 0, 95 }, { 49, 95 }, { 50, 95 }, { 75, 63 }, { 100, 31 }, { 126, 31 } } },
        // The upright segment between them counts for nothing: x = 100 takes the
        // first node's height, which the lead-in reaches there.
        { "two nodes with the same x", { { 100, 50 }, { 100, 150 } },
          { { 49, 95 }, { 50, 95 }, { 51, 31 }, { 126, 31 } } },
    };

    for (const auto& c : cases)
    {
        // Removing the nodes key and running messages empties the editor before each case, so one
        // case's nodes do not carry into the next.
        state().removeProperty ("v.n", nullptr);
        runPostedMessages();
        ASSERT_EQ (editor().getNumNodes(), 0) << c.what;

        ScriptedPrompts prompts;
        prompts.menuAnswer = DrawableEnvelope::addNodeItemId;
        // Presses alone add the nodes here; no release follows.
        for (auto centre : c.centres)
            editor().mouseDown (MouseEvents::at (editor(), centre.toFloat(), rightButton));
        runPostedMessages();

        // The weights text is parsed with the reader for untrusted input; every case must give
        // exactly 127 entries before single samples are compared.
        const auto list = UntrustedInput::readWeightList (weights());
        ASSERT_EQ (list.size(), 127) << c.what << ": " << weights();
        for (auto [sample, weight] : c.expected)
            EXPECT_EQ ((int) list[sample], weight) << c.what << ", sample " << sample;
    }
}

TEST_F (CurveEditorTest, ExactTextsOfBothKeys)
{
    // Centre (126, 50) is 126 / 252 = 0.5 across and 50 / 200 = 0.25 down; each coordinate is
    // written with 20 decimal places.
    addNodes ({ { 126, 50 } });
    EXPECT_EQ (nodes(), "[[0.50000000000000000000, 0.25000000000000000000]]");
    // A single node at y = 50 gives a flat curve: 95 at all 127 samples.
    EXPECT_EQ (weights(), repeatedWeights (95, 127));

    // 84 / 252 = 1/3, whose double is 0.333333333333333314829616...
    addNodes ({ { 84, 200 } });
    // The nodes text lists nodes by x, so the node added at x = 84 comes first; y = 200 is the
    // bottom edge, 1.0.
    EXPECT_EQ (nodes(), "[[0.33333333333333331483, 1.00000000000000000000], "
                        "[0.50000000000000000000, 0.25000000000000000000]]");
}

TEST_F (CurveEditorTest, AnEditorWithoutNodesWritesNullForBoth)
{
    // Both keys get texts that hold no node; "[]" leaves the editor empty.
    state().setProperty ("v.w", "[1]", nullptr);
    state().setProperty ("v.n", "[]", nullptr);
    runPostedMessages();
    ASSERT_EQ (editor().getNumNodes(), 0);

    // Sending the change message by hand makes the wrapper write the empty editor, which it does
    // as "null" for both keys in place of the earlier texts.
    editor().sendChangeMessage();
    runPostedMessages();
    EXPECT_EQ (weights(), "null");
    EXPECT_EQ (nodes(), "null");
}

TEST_F (CurveEditorTest, WeightsAreWrittenBeforeNodesAndTheOwnWriteDoesNotRestore)
{
    addNodes ({ { 126, 50 } });
    // The safe pointer turns null if the node component is deleted, which shows whether the
    // wrapper rebuilt its nodes.
    juce::Component::SafePointer<DraggableNode> node (editor().getNode (0));

    // Logging starts after the node exists, so only the drag's writes are recorded.
    PropertyLog log (state());
    // Moving the centre from y = 50 to y = 100 gives (1 - 100 / 200) x 127 = 63.5, written as 63
    // at every sample.
    dragNode (0, { 126, 100 });

    // On a curve change the weights key is written before the nodes key.
    EXPECT_EQ (log.names.joinIntoString (","), "v.w,v.n");
    EXPECT_NE (node.getComponent(), nullptr) << "the wrapper rebuilt its editor from its own write";
    EXPECT_EQ (weights(), repeatedWeights (63, 127));
}

TEST_F (CurveEditorTest, RestoreMovesTheNodesAndLeavesTheWeights)
{
    addNodes ({ { 126, 50 } });
    const auto weightsBefore = weights();

    // Positions are truncated to whole pixels when the nodes are placed:
    // 0.3 x 252 - 5 = 70.6 -> 70, 0.7 x 200 - 5 = 135.
    state().setProperty ("v.n", "[[0.3, 0.7], [0.9, 0.1]]", nullptr);
    // Setting the nodes key from outside rebuilds the nodes from that text.
    runPostedMessages();

    ASSERT_EQ (editor().getNumNodes(), 2);
    EXPECT_EQ (editor().getNode (0)->getPosition(), juce::Point<int> (70, 135));
    // Node 1: 0.9 x 252 - 5 = 221.8 gives 221, and 0.1 x 200 - 5 = 15.
    EXPECT_EQ (editor().getNode (1)->getPosition(), juce::Point<int> (221, 15));
    // The curve points come from the placed nodes' centres, so the truncated position 70 plus 5
    // gives 75 / 252 rather than 0.3.
    EXPECT_EQ (editor().getPoints()[0], Point (75.0 / 252.0, 140.0 / 200.0));
    // A nodes text set from outside moves nodes but writes no new weights.
    EXPECT_EQ (weights(), weightsBefore);
}

TEST_F (CurveEditorTest, RestoredPositionsOutsideTheAreaAreHeldInsideSoThereAreAlways127Weights)
{
    struct Case { const char* text; std::vector<Point> expected; };
    // Coordinates outside 0 to 1 are held to the nearer edge; entries that are not two numbers are
    // skipped, while a third number is ignored; text that is not a list, or does not parse, gives
    // no nodes.
    const Case cases[] = {
        { "[[-0.5, 2.0], [1.7, -3]]", { { 0.0, 1.0 }, { 1.0, 0.0 } } },
        { "[[1e300, -1e300]]", { { 1.0, 0.0 } } },
        { "[[0.5, 0.5], \"x\", [1], [0.25, \"0.5\"], [0.75, 0.25, 9]]", { { 0.5, 0.5 }, { 0.75, 0.25 } } },
        { "{\"a\": 1}", {} },
        { "[[0.5, 0.5]", {} },
    };

    for (const auto& c : cases)
    {
        // Each case only replaces the nodes text; the node count depends on that text alone, not
        // on the previous case.
        state().setProperty ("v.n", c.text, nullptr);
        runPostedMessages();
        ASSERT_EQ (editor().getNumNodes(), (int) c.expected.size()) << c.text;

        for (int i = 0; i < (int) c.expected.size(); ++i)
        {
            const auto centre = centreOf (i);
            // An edge value lands exactly on the edge: 1.0 x 252 = 252 is the centre of a node at
            // position 247, the largest its limits allow.
            EXPECT_EQ (centre, juce::Point<int> ((int) (c.expected[(size_t) i].x * width),
                                                 (int) (c.expected[(size_t) i].y * height))) << c.text;
        }

        // Only cases with nodes are written back; their held positions must still give 127
        // weights.
        if (! c.expected.empty())
        {
            editor().sendChangeMessage();
            runPostedMessages();
            EXPECT_EQ (UntrustedInput::readWeightList (weights()).size(), 127) << c.text;
        }
    }
}

namespace
{
    /** The velocity curve bound to the plug-in's own state, as the window holds it. */
    class CurveInThePlugIn  : public ::testing::Test
    {
    protected:
        // Same area as the editor fixture, so centres map to the same fractions.
        static constexpr int width = 252, height = 200;

        void SetUp() override
        {
            // The init preset must be in place before the processor is built.
            ASSERT_TRUE (installInitPreset());
            processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
        }

        void TearDown() override
        {
            // The wrapper goes first because it is bound to the processor's state owner.
            wrapper.reset();
            processor.reset();
        }

        void open()
        {
            // The wrapper exists only once a test calls this, so a test can arrange the state
            // first and see what opening does to it.
            wrapper = std::make_unique<EnvelopeWrapper> (processor->getStateOwner(), "v");
            wrapper->setSize (width, height);
            runPostedMessages();
        }

        DrawableEnvelope& editor()   { return wrapper->getEnvelope(); }
        juce::ValueTree& state()     { return processor->getValueTreeState().state; }
        juce::Point<int> centreOf (int i)   { return editor().getNode (i)->getBounds().getCentre(); }

        /** A saved project whose velocity curve has these nodes and weights. */
        static juce::MemoryBlock projectWithCurve (const juce::String& nodes, const juce::String& weights)
        {
            // A second processor, apart from the one under test, whose saved chunk carries the
            // given texts as set; the weights need not match the nodes.
            Zelvanto3AudioProcessor other (Zelvanto3AudioProcessor::Flavour::midiEffect);
            other.getValueTreeState().state.setProperty ("v.n", nodes, nullptr);
            other.getValueTreeState().state.setProperty ("v.w", weights, nullptr);
            return savedChunk (other);
        }

        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<EnvelopeWrapper> wrapper;
    };
}

TEST_F (CurveInThePlugIn, OpeningOnACurveShowsItAndWritesNothing)
{
    // 0.25 x 252 = 63 and 0.75 x 200 = 150, so node 0 is centred on (63, 150) and node 1 on (189,
    // 50).
    state().setProperty ("v.n", "[[0.25, 0.75], [0.75, 0.25]]", nullptr);
    state().setProperty ("v.w", repeatedWeights (7, 127), nullptr);   // not what the curve gives
    const auto before = savedChunk (*processor);
    // Logging starts before opening, so any write made on opening would be recorded.
    PropertyLog log (state());

    open();

    ASSERT_EQ (editor().getNumNodes(), 2);
    EXPECT_EQ (centreOf (0), juce::Point<int> (63, 150));
    EXPECT_EQ (centreOf (1), juce::Point<int> (189, 50));
    // Opening writes no property, so the weights of 7 stay although the nodes would give others.
    EXPECT_EQ (log.names.joinIntoString (" "), "");
    EXPECT_EQ (chunkText (savedChunk (*processor)), chunkText (before));
}

TEST_F (CurveInThePlugIn, ARestoreFromTheHostsThreadIsShownOnceInPlaceAndSavedAsItWas)
{
    open();
    {
        // The user's curve: one node.
        ScriptedPrompts prompts;
        prompts.menuAnswer = DrawableEnvelope::addNodeItemId;
        editor().mouseDown (MouseEvents::at (editor(), { 126.0f, 50.0f }, rightButton));
        runPostedMessages();
    }
    ASSERT_EQ (editor().getNumNodes(), 1);

    // The weights a project saved need not be the curve's own: the restore
    // keeps them as they were saved.
    const auto chunk = projectWithCurve ("[[0.25, 0.75], [0.75, 0.25]]", repeatedWeights (7, 127));
    // The count of states installed so far; the host's restore reaches the editor only once this
    // count rises.
    const auto installed = processor->getStateOwner().getNumInstalled();
    // setStateInformation runs on a thread of its own, as a host may call it, and join waits for
    // it; the editor is checked before any message runs.
    std::thread host ([&] { processor->setStateInformation (chunk.getData(), (int) chunk.getSize()); });
    host.join();

    // Nothing of the editor changed on the host's thread.
    EXPECT_EQ (editor().getNumNodes(), 1);

    // Messages are pumped until the restored state is installed, up to the limit passed, so the
    // test fails instead of hanging.
    ASSERT_TRUE (dispatchUntil ([&] { return processor->getStateOwner().getNumInstalled() > installed; }, 5000));
    // One more run delivers the wrapper's update for the installed state.
    runPostedMessages();
    ASSERT_EQ (editor().getNumNodes(), 2);
    EXPECT_EQ (centreOf (0), juce::Point<int> (63, 150));
    EXPECT_EQ (centreOf (1), juce::Point<int> (189, 50));
    // The weights stay as saved, 7 each, not recomputed from the restored nodes.
    EXPECT_EQ (state()["v.w"].toString(), repeatedWeights (7, 127));
    EXPECT_EQ (chunkText (savedChunk (*processor)), chunkText (chunk));

    // A preset loaded on the message thread after a host's restore that has not
    // been put in place yet is the later state, and stays.
    const auto stale = projectWithCurve ("[[0.125, 0.125]]", repeatedWeights (1, 127));
    // This restore returns before its state is installed; the preset below is installed on the
    // message thread while it is pending.
    std::thread late ([&] { processor->setStateInformation (stale.getData(), (int) stale.getSize()); });
    late.join();
    // A copy of the current state with one node at (0.5, 0.75).
    auto preset = state().createCopy();
    preset.setProperty ("v.n", "[[0.5, 0.75]]", nullptr);
    ProcessorProbe::installState (*processor, preset);
    // Two runs give both the pending restore and the wrapper's update a chance to run; the preset
    // must still be what the editor shows.
    runPostedMessages();
    runPostedMessages();
    ASSERT_EQ (editor().getNumNodes(), 1);
    // 0.5 x 252 = 126 and 0.75 x 200 = 150: the preset's node, not the restore's (0.125, 0.125).
    EXPECT_EQ (centreOf (0), juce::Point<int> (126, 150));
}

//==============================================================================
TEST_F (CurveEditorTest, AddingToAnEmptyEditorGivesAFlatCurveAcrossTheWidth)
{
    // Counting starts before the add, so the add's own change message is counted.
    ChangeCounter changes (editor());
    addNodes ({ { 60, 40 } });

    ASSERT_EQ (editor().getNumNodes(), 1);
    // A 10 by 10 node centred on the click: (60 - 5, 40 - 5).
    EXPECT_EQ (editor().getNode (0)->getBounds(), juce::Rectangle<int> (55, 35, 10, 10));
    EXPECT_GE (changes.count, 1);

    const auto& c = editor().getNode (0)->constrainer;
    // The limits hold the node's position between -5 and 247 across and -5 and 195 down, so its
    // centre stays between 0 and 252 and between 0 and 200.
    EXPECT_EQ (juce::Array<int> ({ c.minX, c.maxX, c.minY, c.maxY }), juce::Array<int> ({ -5, 247, -5, 195 }));

    const auto bounds = editor().getCurvePath().getBounds();
    // A single node gives a flat line at its centre's height from x = 0 to the full width, so the
    // path's bounds have zero height.
    EXPECT_EQ (bounds, juce::Rectangle<float> (0.0f, 40.0f, (float) width, 0.0f));
}

TEST_F (CurveEditorTest, ANewNodeGoesBeforeTheFirstNodeWhoseLeftEdgeLiesRightOfTheClick)
{
    // The node centred on 100 has its left edge at 95.
    struct Case { int clickX; int expectedIndex; };
    // 94 lies left of the edge at 95, so the new node goes first; at 95 the edge is not right of
    // the click, so the new node goes second, as at 97 and 150.
    const Case cases[] = { { 94, 0 }, { 95, 1 }, { 97, 1 }, { 150, 1 } };

    for (auto c : cases)
    {
        // The "null" text empties the editor before each case.
        state().setProperty ("v.n", "null", nullptr);
        runPostedMessages();
        addNodes ({ { 100, 100 } });
        addNodes ({ { c.clickX, 20 } });

        ASSERT_EQ (editor().getNumNodes(), 2);
        EXPECT_EQ (centreOf (c.expectedIndex).x, c.clickX) << c.clickX;
        // Each node's own index field matches its place in the editor after an insertion.
        EXPECT_EQ (editor().getNode (c.expectedIndex)->index, c.expectedIndex);
    }
}

TEST_F (CurveEditorTest, NodeLimitsRunBetweenTheNeighbours)
{
    addNodes ({ { 50, 100 }, { 120, 100 }, { 200, 100 } });   // left edges 45, 115, 195

    struct Limits { int minX, maxX; };
    // Each node's x limits are its neighbours' left edges; the first node has -5 on the left and
    // the last 247 on the right, a lone node's limits. Every node has the editor's y limits.
    const Limits expected[] = { { -5, 115 }, { 45, 195 }, { 115, 247 } };

    for (int i = 0; i < 3; ++i)
    {
        const auto& c = editor().getNode (i)->constrainer;
        EXPECT_EQ (c.minX, expected[i].minX) << i;
        EXPECT_EQ (c.maxX, expected[i].maxX) << i;
        EXPECT_EQ (c.minY, -5) << i;
        EXPECT_EQ (c.maxY, 195) << i;
    }
}

TEST (NodeConstrainer, RaisesToTheMinimumThenLowersToTheMaximum)
{
    // The limits apply to the top-left position; width and height stay as proposed, so the 12 high
    // rectangle stays 12 high.
    struct Case { int minX, maxX, minY, maxY; juce::Rectangle<int> proposed, expected; };
    // Third case: y = -2 is raised to 0 and x = 130 lowered to 100. With inverted limits 80 and
    // 40, x = 10 and x = 60 are both raised to 80 and then lowered to 40.
    const Case cases[] = {
        { 0, 100, 0, 50, { 20, 20, 10, 10 }, { 20, 20, 10, 10 } },
        { 0, 100, 0, 50, { -7, 60, 10, 10 }, { 0, 50, 10, 10 } },
        { 0, 100, 0, 50, { 130, -2, 10, 12 }, { 100, 0, 10, 12 } },
        // inverted limits: the maximum wins
        { 80, 40, 0, 50, { 10, 10, 10, 10 }, { 40, 10, 10, 10 } },
        { 80, 40, 0, 50, { 60, 10, 10, 10 }, { 40, 10, 10, 10 } },
    };

    for (const auto& c : cases)
    {
        NodeConstrainer constrainer;
        constrainer.setLimits (c.minX, c.maxX, c.minY, c.maxY);
        auto bounds = c.proposed;
        // Empty previous bounds and limits and no edge being stretched, so only the limits set
        // above act.
        constrainer.checkBounds (bounds, {}, {}, false, false, false, false);
        EXPECT_EQ (bounds, c.expected) << c.proposed.toString();
    }
}

TEST_F (CurveEditorTest, DraggedNodesStopAtTheirNeighboursAndAtTheEdges)
{
    struct Case { const char* what; int node; juce::Point<int> to; juce::Point<int> expectedCentre; };
    // Node 0 stops at node 1's left edge 115, centre 120; node 1 stops at node 0's left edge 45,
    // centre 50; centre 5 is position 0, inside the -5 limit; past the corners positions stop at
    // (-5, -5) and (247, 195), centres (0, 0) and (252, 200).
    const Case cases[] = {
        { "onto the right neighbour and beyond", 0, { 180, 60 }, { 120, 60 } },
        { "onto the left neighbour and beyond", 1, { 10, 60 }, { 50, 60 } },
        { "first node away from the left edge", 0, { 5, 60 }, { 5, 60 } },
        { "first node past the left edge", 0, { -40, -40 }, { 0, 0 } },
        { "last node past the right edge", 2, { 400, 400 }, { 252, 200 } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from the same three nodes.
        state().setProperty ("v.n", "null", nullptr);
        runPostedMessages();
        addNodes ({ { 50, 100 }, { 120, 100 }, { 200, 100 } });

        dragNode (c.node, c.to);
        EXPECT_EQ (centreOf (c.node), c.expectedCentre) << c.what;
        // A node held at a neighbour or an edge still yields all 127 weights.
        EXPECT_EQ (UntrustedInput::readWeightList (weights()).size(), 127) << c.what;
    }
}

TEST_F (CurveEditorTest, APressOnANodeWithoutMovingEndsInACurveChange)
{
    addNodes ({ { 126, 50 } });
    // Counting starts after the add, so only the press and release are counted.
    ChangeCounter changes (editor());

    auto* node = editor().getNode (0);
    node->mouseDown (MouseEvents::at (*node, { 5.0f, 5.0f }, leftButton));
    runPostedMessages();
    // A press without a drag sends no change message.
    EXPECT_EQ (changes.count, 0) << "a press alone writes nothing";

    node->mouseUp (MouseEvents::at (*node, { 5.0f, 5.0f }));
    runPostedMessages();
    // The release sends exactly one change, even without movement.
    EXPECT_EQ (changes.count, 1);
    // The test expects the node's `released` flag to be false after its release.
    EXPECT_FALSE (node->released);
}

TEST_F (CurveEditorTest, RemovingNodesButNeverTheLastOne)
{
    // These prompts live for the whole test and answer the remove requests below.
    ScriptedPrompts prompts;
    addNodes ({ { 126, 50 } });

    // The only node stays; its refused request does not come back later.
    prompts.menuAnswer = DraggableNode::removeNodeItemId;
    auto* only = editor().getNode (0);
    only->mouseDown (MouseEvents::at (*only, { 5.0f, 5.0f }, rightButton));
    only->mouseUp (MouseEvents::at (*only, { 5.0f, 5.0f }));
    runPostedMessages();
    // The request to remove the only node is refused, and one node remains.
    ASSERT_EQ (editor().getNumNodes(), 1);
    // The last menu shown still begins with the remove item.
    EXPECT_EQ (prompts.menus.back().front().text, "Remove Node");

    // A second node, so that one can be removed.
    addNodes ({ { 200, 150 } });
    ASSERT_EQ (editor().getNumNodes(), 2);

    // A granted request takes the node out and writes the curve of the rest.
    prompts.menuAnswer = DraggableNode::removeNodeItemId;
    auto* second = editor().getNode (1);
    second->mouseDown (MouseEvents::at (*second, { 5.0f, 5.0f }, rightButton));
    // A press alone removes it; no release is sent.
    runPostedMessages();
    ASSERT_EQ (editor().getNumNodes(), 1);
    EXPECT_EQ (centreOf (0), juce::Point<int> (126, 50));
    // Only the node at (126, 50) is left, so the weights are 95 everywhere and the nodes text
    // holds its single pair.
    EXPECT_EQ (weights(), repeatedWeights (95, 127));
    EXPECT_EQ (nodes(), "[[0.50000000000000000000, 0.25000000000000000000]]");
}

TEST_F (CurveEditorTest, DraggingTheBackgroundMovesTheWholeCurveNoFurtherThanTheEdges)
{
    struct Case { const char* what; int fromX, toX; std::vector<int> expectedCentres; };
    // Both nodes, at 50 and 130, shift by the drag's distance unless a node would pass an edge:
    // -100 would put node 0 at -50, so the shift is cut to -50 (centres 0 and 80); +150 would put
    // node 1 at 280, so it is cut to +122 (centres 172 and 252).
    const Case cases[] = {
        { "a little to the right", 100, 110, { 60, 140 } },
        { "a little to the left", 100, 80, { 30, 110 } },
        { "left, overshoot pulled back", 100, 0, { 0, 80 } },
        { "right, overshoot pulled back", 100, 250, { 172, 252 } },
    };

    for (const auto& c : cases)
    {
        state().setProperty ("v.n", "null", nullptr);
        runPostedMessages();
        addNodes ({ { 50, 60 }, { 130, 140 } });
        // Counting starts after the nodes are added, so only the drag's changes count.
        ChangeCounter changes (editor());

        dragBackground (c.fromX, c.toX);
        EXPECT_EQ (centreOf (0).x, c.expectedCentres[0]) << c.what;
        EXPECT_EQ (centreOf (1).x, c.expectedCentres[1]) << c.what;
        // A background drag keeps the heights: node 0 stays at y = 60.
        EXPECT_EQ (centreOf (0).y, 60) << c.what;
        EXPECT_GE (changes.count, 1) << c.what;
        EXPECT_EQ (UntrustedInput::readWeightList (weights()).size(), 127) << c.what;
    }
}

TEST_F (CurveEditorTest, ABackgroundDragWithoutNodesIsIgnored)
{
    // With no nodes the drag moves nothing and writes nothing.
    dragBackground (100, 10);
    EXPECT_EQ (editor().getNumNodes(), 0);
    EXPECT_TRUE (editor().getCurvePath().isEmpty());
    EXPECT_EQ (weights(), "null");
}

//==============================================================================
TEST_F (CurveEditorTest, PaintShowsTheFilledAreaTheLineAndTheOutline)
{
    // Background, fill below the curve, and outline colours, each compared within a small
    // tolerance.
    const juce::Colour background (0xff1d1d1d), fill (0xff363636), outline (0xffa1a1a1);

    // Without nodes: the lower-left triangle below the diagonal.
    auto empty = editor().createComponentSnapshot (editor().getLocalBounds(), true, 1.0f);
    // Empty editor: (40, 160) lies below the diagonal from the bottom-left to the top-right
    // corner, (200, 40) above it, and x = 0 and 251 are the outline columns.
    EXPECT_TRUE (Snapshots::near (empty.getPixelAt (40, 160), fill, 2));
    EXPECT_TRUE (Snapshots::near (empty.getPixelAt (200, 40), background, 2));
    EXPECT_TRUE (Snapshots::near (empty.getPixelAt (0, 100), outline, 2));
    EXPECT_TRUE (Snapshots::near (empty.getPixelAt (251, 100), outline, 2));

    addNodes ({ { 60, 150 }, { 190, 50 } });
    auto drawn = editor().createComponentSnapshot (editor().getLocalBounds(), true, 1.0f);
    // Writes the snapshot to a file for viewing; the checks below read only the image.
    Snapshots::writePng (drawn, "curve-editor/two-nodes.png");

    // Left of the first node the line runs flat at y = 150, with background 30 above and fill 30
    // below; the white line gets a wider tolerance of 40.
    EXPECT_TRUE (Snapshots::near (drawn.getPixelAt (20, 150), juce::Colours::white, 40)) << "the flat lead-in";
    EXPECT_TRUE (Snapshots::near (drawn.getPixelAt (20, 120), background, 2));
    EXPECT_TRUE (Snapshots::near (drawn.getPixelAt (20, 180), fill, 2));
    EXPECT_TRUE (Snapshots::near (drawn.getPixelAt (230, 50), juce::Colours::white, 40)) << "the flat lead-out";
    EXPECT_TRUE (Snapshots::near (drawn.getPixelAt (230, 30), background, 2));
    EXPECT_TRUE (Snapshots::near (drawn.getPixelAt (230, 120), fill, 2));
    // x = 125 is half way from 60 to 190, where the straight line between (60, 150) and (190, 50)
    // is at y = 100; pixel row 99 is checked.
    EXPECT_TRUE (Snapshots::near (drawn.getPixelAt (125, 99), juce::Colours::white, 40)) << "between the nodes";
    // The node is drawn white at its centre, within a tolerance of 2.
    EXPECT_TRUE (Snapshots::near (drawn.getPixelAt (60, 150), juce::Colours::white, 2)) << "a node";
}

TEST (CurveNodesText, KeepsAtMostTheLargestNumberOfPointsACurveHas)
{
    juce::StringArray items;
    // 2000 entries, more than a curve may hold; the reader keeps only maximumCurvePoints of them.
    for (int i = 0; i < 2000; ++i)
        items.add ("[0.5, 0.5]");

    EXPECT_EQ (EnvelopeWrapper::readNodesText ("[" + items.joinIntoString (",") + "]").size(),
               UntrustedInput::maximumCurvePoints);
}

//==============================================================================
namespace
{
    /** The factory presets in place, and the window open on a plug-in that has
        "Cutoff Lead" loaded, whose velocity curve and first controller lane have
        nodes. */
    class CurveAfterAStateWithoutIt  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The factory data is copied into the test folders before the processor is built, so
            // presets such as "Cutoff Lead" and "Init" can be found.
            ASSERT_TRUE (juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (folders.factory));
            processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
            window = std::make_unique<Zelvanto3AudioProcessorEditor> (*processor, processor->getValueTreeState());
            ASSERT_TRUE (runMessagesPostedSoFar());

            curves = { &window->selectorSelector.getVelocitySelector().envelope,
                       &window->selectorSelector.getControllerLane (1).envelope };
        }

        void TearDown() override
        {
            // The processor is told the editor is going before the window is deleted, and the
            // window goes before the processor it refers to.
            if (window != nullptr)
                processor->editorBeingDeleted (window.get());
            window.reset();
            processor.reset();
        }

        juce::ValueTree& state()   { return processor->getValueTreeState().state; }

        void loadPreset (const char* name)
        {
            auto& presets = processor->getPresetManager();
            // A preset is looked up by name and loaded by its index.
            presets.loadPreset (presets.getPresetByName (name).index);
        }

        ScopedTestFolders folders;
        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<Zelvanto3AudioProcessorEditor> window;
        std::vector<EnvelopeWrapper*> curves;
    };
}

TEST_F (CurveAfterAStateWithoutIt, EveryWayTheStateArrivesClearsTheOpenCurves)
{
    // "Init" keeps no curve: the next loop draws from no curve weights.
    const auto initChunk = []
    {
        // A fresh processor holds neither nodes key; its saved chunk is the state the restore
        // cases deliver.
        Zelvanto3AudioProcessor other (Zelvanto3AudioProcessor::Flavour::midiEffect);
        EXPECT_FALSE (other.getValueTreeState().state.hasProperty ("v.n"));
        EXPECT_FALSE (other.getValueTreeState().state.hasProperty ("cc.1.n"));
        return savedChunk (other);
    }();

    // arrive returns false when the state could not be delivered, which ends the case.
    struct Case { const char* what; const char* snapshot; std::function<bool()> arrive; };
    const Case cases[] =
    {
        { "the preset \"Init\" chosen in the window", "curve-after-init-preset.png",
          [this] { loadPreset ("Init"); return true; } },
        { "a restore on the message thread", "curve-after-message-thread-restore.png", [&]
          {
              processor->setStateInformation (initChunk.getData(), (int) initChunk.getSize());
              return true;
          } },
        { "a restore on the host's thread", "curve-after-host-thread-restore.png",
          [&] { return restoreOnHostThread (*processor, initChunk); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from "Cutoff Lead", whose two curves must both have more than one node.
        loadPreset ("Cutoff Lead");
        ASSERT_TRUE (runMessagesPostedSoFar());
        ASSERT_TRUE (runMessagesPostedSoFar());
        for (auto* curve : curves)
            ASSERT_GT (curve->getEnvelope().getNumNodes(), 1) << curve->getNodesKey().toString();

        ASSERT_TRUE (c.arrive());
        ASSERT_TRUE (runMessagesPostedSoFar());
        ASSERT_TRUE (runMessagesPostedSoFar());

        for (auto* curve : curves)
        {
            const auto lane = curve->getNodesKey().toString();
            // After each of the three arrivals both keys are absent from the state, not written as
            // "null", and each editor holds no node, no point and no path.
            EXPECT_FALSE (state().hasProperty (curve->getNodesKey())) << lane;
            EXPECT_FALSE (state().hasProperty (curve->getWeightsKey())) << lane;
            EXPECT_EQ (curve->getEnvelope().getNumNodes(), 0) << lane;
            EXPECT_TRUE (curve->getEnvelope().getPoints().isEmpty()) << lane;
            EXPECT_TRUE (curve->getEnvelope().getCurvePath().isEmpty()) << lane;
        }

        // What the velocity page shows: the empty editor's lower-left triangle,
        // no white curve line across it (the preset's ran at 0.4 of the height
        // from the middle on).
        auto& velocity = curves[0]->getEnvelope();
        const auto image = velocity.createComponentSnapshot (velocity.getLocalBounds(), true, 1.0f);
        Snapshots::writePng (image, c.snapshot);
        const auto w = image.getWidth(), h = image.getHeight();
        // No pixel inside a 2 pixel inset is near white, so no curve line is drawn; the corners
        // show the empty editor's fill at lower left and background at upper right.
        EXPECT_EQ (Snapshots::countNear (image, { 2, 2, w - 4, h - 4 }, juce::Colours::white, 8), 0);
        EXPECT_TRUE (Snapshots::near (image.getPixelAt (w / 4, h * 3 / 4), juce::Colour (0xff363636), 4));
        EXPECT_TRUE (Snapshots::near (image.getPixelAt (w * 3 / 4, h / 4), juce::Colour (0xff1d1d1d), 4));
    }
}
