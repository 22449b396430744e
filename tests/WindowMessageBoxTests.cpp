// Message boxes drawn inside the window they are for (no responder installed:
// the real box), in a window that exists only in this process.

#include <gtest/gtest.h>

#include "InProcessWindow.h"
#include "TestEnvironment.h"
#include "editor/UserPrompts.h"
#include "editor/ZV3DigitalLookAndFeel.h"

namespace
{
    // Looks only at the window's direct children and returns the first AlertWindow, or null. A box
    // put on the desktop instead of in the window is therefore not found, and the "not a child of
    // the window" assertions catch that case.
    juce::AlertWindow* boxIn (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            if (auto* box = dynamic_cast<juce::AlertWindow*> (child))
                return box;
        return nullptr;
    }

    // Each test gets a new 800 by 800 window with the digital look and feel. Inside it sits a 100
    // by 50 owner at (20, 20), and the message boxes are shown for that owner.
    class WindowMessageBoxTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            window = std::make_unique<InProcessWindow>();
            window->setLookAndFeel (&lookAndFeel);
            window->setBounds (0, 0, 800, 800);
            window->addAndMakeVisible (owner);
            owner.setBounds (20, 20, 100, 50);
        }

        void TearDown() override
        {
            // Whatever a test left open goes with the window, and answers
            // before the next test.
            if (window != nullptr)
            {
                // The owner is a fixture member, not owned by the window, so it is taken out
                // before the window is destroyed. The look and feel is unset so the window keeps
                // no pointer to it.
                window->removeChildComponent (&owner);
                window->setLookAndFeel (nullptr);
                window.reset();
            }
            ASSERT_TRUE (runMessagesPostedSoFar());
        }

        // OK is always button 0 and Cancel, when asked for, is button 1. Each answer the box gives
        // is appended to `answers` in the order it came.
        void show (int numButtons)
        {
            auto options = juce::MessageBoxOptions().withTitle ("No Plugins Found").withMessage ("Please scan.").withButton ("OK");
            if (numButtons == 2)
                options = options.withButton ("Cancel");

            UserPrompts::showMessageBox (options, owner, [this] (int index) { answers.push_back (index); });
        }

        ZV3DigitalLookAndFeel lookAndFeel;
        std::unique_ptr<InProcessWindow> window;
        juce::Component owner;
        std::vector<int> answers;
    };
}

TEST_F (WindowMessageBoxTest, IsDrawnInTheWindowOverEverythingAndAnswersItsKeys)
{
    // With one button, Return and Escape both answer 0. With two buttons, Return picks OK (0) and
    // Escape picks Cancel (1).
    const struct { int buttons; int key; int expected; } table[] = {
        { 1, juce::KeyPress::returnKey, 0 },
        { 1, juce::KeyPress::escapeKey, 0 },
        { 2, juce::KeyPress::returnKey, 0 },   // "OK"
        { 2, juce::KeyPress::escapeKey, 1 },   // "Cancel"
    };

    for (auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.buttons) + " buttons, key " + juce::String (row.key));
        answers.clear();
        show (row.buttons);

        auto* box = boxIn (*window);
        ASSERT_NE (box, nullptr) << "the box is not a child of the window";
        EXPECT_FALSE (box->isOnDesktop());
        EXPECT_TRUE (box->isShowing());
        EXPECT_TRUE (box->isCurrentlyModal());
        EXPECT_TRUE (owner.isCurrentlyBlockedByAnotherModalComponent());
        EXPECT_EQ (window->getIndexOfChildComponent (box), window->getNumChildComponents() - 1) << "not in front";
        // The window sits at the origin and is 800 by 800, so a centred box has its centre at
        // (400, 400).
        EXPECT_EQ (box->getBounds().getCentre(), juce::Point<int> (400, 400));
        EXPECT_LE (box->getWidth(), 560) << "wider than the window allows";
        EXPECT_TRUE (box->hasKeyboardFocus (true)) << "the box does not take the keys";

        // A sibling brought forward later stays under the box.
        juce::Component later;
        window->addAndMakeVisible (later);
        later.toFront (false);
        EXPECT_GT (window->getIndexOfChildComponent (box), window->getIndexOfChildComponent (&later));
        window->removeChildComponent (&later);

        // As the window's peer hands a key on to the focused component.
        ASSERT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress (row.key)));
        // First waits for the callback to record an answer. Then it runs what was posted
        // meanwhile, so the box has left the window before the next row checks for it.
        ASSERT_TRUE (dispatchUntil ([&] { return ! answers.empty(); }, 10000));
        ASSERT_TRUE (runMessagesPostedSoFar());

        EXPECT_EQ (answers, std::vector<int> { row.expected });
        EXPECT_EQ (boxIn (*window), nullptr) << "the box stayed";
    }
}

TEST_F (WindowMessageBoxTest, GoesWithTheWindowAndAnswersTheLastButton)
{
    show (2);
    juce::Component::SafePointer<juce::AlertWindow> box (boxIn (*window));
    ASSERT_NE (box, nullptr);

    // This is the same teardown order as TearDown. The SafePointer then being null shows the box
    // was deleted along with its window.
    window->removeChildComponent (&owner);
    window->setLookAndFeel (nullptr);
    window.reset();
    EXPECT_EQ (box, nullptr) << "the box outlived its window";

    // A box closed by its window going away still answers. With two buttons it answers 1, the last
    // button (Cancel).
    ASSERT_TRUE (dispatchUntil ([&] { return ! answers.empty(); }, 10000));
    EXPECT_EQ (answers, std::vector<int> { 1 });
}
