/*
 * Tests how CCGeneratorParameters ties one CCGenerator lane to a processor: the lane name yields a
 * built-in controller number, the "<lane>.c", ".g", ".d" and ".de" parameters reach the generator
 * as soon as it attaches, and the "<lane>.cc" and "<lane>.w" state properties reach it only when
 * they change. Detaching or destroying the wiring must stop all of this.
 */
#include <gtest/gtest.h>

#include "core/plugin/CCGeneratorParameters.h"
#include "EngineTestTree.h"
#include "WeightLists.h"

#include <limits>

namespace
{
    using WeightLists::only;
}

TEST (CCGeneratorParametersBuiltIn, EachLaneHasItsOwnControllerUntilOneIsChosen)
{
    // Each lane from "cc.1" to "cc.8" has a fixed controller and "mod" has 1; any other name, even
    // a near miss such as "cc.01" or "cc.", gives 0.
    const std::pair<const char*, int> cases[] = { { "cc.1", 16 }, { "cc.2", 17 }, { "cc.3", 18 }, { "cc.4", 19 },
                                                  { "cc.5", 80 }, { "cc.6", 81 }, { "cc.7", 82 }, { "cc.8", 83 },
                                                  { "mod", 1 }, { "pitch", 0 }, { "cc.9", 0 }, { "cc.01", 0 }, { "cc.", 0 } };
    for (const auto& [lane, controller] : cases)
        EXPECT_EQ (CCGeneratorParameters::builtInControllerNumber (lane), controller) << lane;
}

TEST (CCGeneratorParameters, FollowsItsParametersAndStateKeys)
{
    EngineTestProcessor other;
    other.set ("cc.5.c", 30);
    other.set ("cc.5.g", 40);
    other.set ("cc.5.d", 50);
    other.set ("cc.5.de", 1);
    other.state().setProperty ("cc.5.cc", 74, nullptr);
    other.state().setProperty ("cc.5.w", only (3), nullptr);

    CCGenerator fifth;
    CCGeneratorParameters wiring (other.valueTreeState, fifth, "cc.5");
    // The built-in number is set by hand, so the later checks show whether the stored 74 arrived.
    fifth.ccNumber = 80;
    EXPECT_EQ (fifth.getChance(), 0);
    wiring.attachToParameters();
    EXPECT_TRUE (wiring.isAttached());

    // Parameters are taken at once; the state keys only when they next change.
    EXPECT_EQ (fifth.getChance(), 30);
    EXPECT_EQ (fifth.getGlideChance(), 40);
    EXPECT_EQ (fifth.getDefaultValue(), 50);
    EXPECT_TRUE (fifth.getGlideFromDefault());
    EXPECT_EQ (fifth.ccNumber.load(), 80);
    // This is not the total that only (3) in "cc.5.w" would give, because state keys are read only
    // on change.
    EXPECT_EQ (fifth.getDistribution().getTotal(), 8128);

    // Setting a property to the value it already holds sends no ValueTree notification.
    other.state().setProperty ("cc.5.cc", 74, nullptr);   // unchanged value: no notification
    EXPECT_EQ (fifth.ccNumber.load(), 80);
    // This forces the notification, so the stored 74 is now applied.
    other.state().sendPropertyChangeMessage ("cc.5.cc");
    EXPECT_EQ (fifth.ccNumber.load(), 74);
    other.state().removeProperty ("cc.5.cc", nullptr);
    EXPECT_EQ (fifth.ccNumber.load(), 80) << "without a number of its own the lane sends its built-in one";
    // Text that is not a number reads as 0, and a value too large for an int is clamped to its
    // maximum.
    other.state().setProperty ("cc.5.cc", "abc", nullptr);
    EXPECT_EQ (fifth.ccNumber.load(), 0);
    other.state().setProperty ("cc.5.cc", 1e30, nullptr);
    EXPECT_EQ (fifth.ccNumber.load(), std::numeric_limits<int>::max());

    other.state().setProperty ("cc.5.w", only (7), nullptr);
    EXPECT_EQ (fifth.getDistribution().getTotal(), 10);

    // Other lanes' ids are ignored.
    wiring.parameterChanged ("cc.1.c", 99);
    wiring.parameterChanged ("cc.5.x", 99);
    EXPECT_EQ (fifth.getChance(), 30);
    other.set ("cc.5.de", 0);
    EXPECT_FALSE (fifth.getGlideFromDefault());
}

TEST (CCGeneratorParameters, DetachedOrDestroyedWiringLeavesNoRegistrationsBehind)
{
    EngineTestProcessor processor;
    juce::Array<CCGenerator> lanes;
    lanes.resize (8);

    {
        juce::OwnedArray<CCGeneratorParameters> wiring;

        for (int n = 1; n <= 8; ++n)
            wiring.add (new CCGeneratorParameters (processor.valueTreeState, lanes.getReference (n - 1),
                                                   "cc." + juce::String (n)))->attachToParameters();

        processor.set ("cc.3.c", 33);
        processor.set ("cc.8.g", 88);
        EXPECT_EQ (lanes.getReference (2).getChance(), 33);
        EXPECT_EQ (lanes.getReference (7).getGlideChance(), 88);
        processor.state().setProperty ("cc.4.cc", 70, nullptr);
        EXPECT_EQ (lanes.getReference (3).ccNumber.load(), 70);

        // Index 2 is lane "cc.3".
        wiring[2]->detachFromParameters();
        EXPECT_FALSE (wiring[2]->isAttached());
        processor.set ("cc.3.c", 66);
        EXPECT_EQ (lanes.getReference (2).getChance(), 33);
    }

    // Destroyed wiring leaves no registrations behind: the lanes stay as they were.
    processor.set ("cc.8.g", 77);
    processor.state().setProperty ("cc.3.w", "[1]", nullptr);
    EXPECT_EQ (lanes.getReference (7).getGlideChance(), 88);
    EXPECT_EQ (lanes.getReference (2).getDistribution().getTotal(), 8128);
    // Once the lanes are gone, a parameter change would reach a freed generator if any listener
    // were still registered.
    lanes.clear();
    processor.set ("cc.3.c", 77);
}
