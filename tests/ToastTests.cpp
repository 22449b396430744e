// The toast stack: adding, error logging, layout, dismissal, painting and posting
// from other threads. Everything runs headless; painting goes into an Image.

#include <gtest/gtest.h>
#include <thread>

#include "TestEnvironment.h"
#include "editor/NotificationToast.h"
#include "editor/ZV3DigitalLookAndFeel.h"
#include "core/state/ZVPresetManager2.h"
#include "LogCapture.h"
#include "MouseEvents.h"
#include "Snapshots.h"

namespace
{
    /** Runs the message loop until `done` holds, for at most about two seconds. */
    template <typename Condition>
    bool pumpUntil (Condition done)
    {
        for (int i = 0; i < 200 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return done();
    }

    /** Lets the messages posted so far run (a dismissal, a hand-over to the view). */
    void pumpBriefly()
    {
        ASSERT_TRUE (runMessagesPostedSoFar());
    }

    juce::MouseEvent pressAt (juce::Component& target, float x)
    {
        return MouseEvents::at (target, { x, 10.0f });
    }

    class ToastStackTest  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            stack.setBounds (0, 0, 800, 800);
        }

        Notifications notifications;   // one instance's
        NotificationToast stack { notifications };
        LogCapture logger;
    };
}

TEST_F (ToastStackTest, ErrorsAreLoggedWithPrefixAndStackedOldestFirst)
{
    EXPECT_FALSE (stack.isVisible());

    stack.showError ("first problem");
    stack.showError ("second problem");

    ASSERT_EQ (stack.toasts.size(), 2);
    EXPECT_TRUE (stack.isVisible());
    EXPECT_EQ (logger.copyOfLines(), juce::StringArray ({ "ERROR: first problem", "ERROR: second problem" }));

    for (int i = 0; i < 2; ++i)
    {
        auto* toast = stack.toasts[i];
        EXPECT_EQ (toast->type, Toast::error);
        EXPECT_TRUE (toast->isVisible());
        EXPECT_EQ (toast->getParentComponent(), &stack);
        EXPECT_EQ (toast->getBounds(), juce::Rectangle<int> (10, 20 + 60 * i, 780, 50));
    }

    EXPECT_EQ (stack.toasts[0]->message, "ERROR: first problem");
    EXPECT_EQ (stack.toasts[1]->message, "ERROR: second problem");

    // A plain toast is not logged.
    stack.addToast ("Preset saved: somewhere", Toast::success);
    EXPECT_EQ (logger.copyOfLines().size(), 2);
}

TEST_F (ToastStackTest, OnlyPressesInTheDismissAreaDismiss)
{
    stack.setBounds (0, 0, 320, 400);   // toasts are 300 wide
    stack.addToast ("message", 2);
    const auto area = stack.toasts[0]->getDismissAreaWidth();

    // At least 70 pixels, and room for the word in the typeface in use plus the
    // 10-pixel margin on its right.
    EXPECT_GE (area, Toast::dismissAreaWidth);
    EXPECT_GE ((float) area, stack.toasts[0]->getDismissFont().getStringWidthFloat ("DISMISS") + 10.0f);

    const auto edge = (float) (300 - area);
    struct Case { float x; bool dismisses; };
    const Case cases[] = { { 10.0f, false }, { edge, false }, { edge + 0.4f, false },
                           { edge + 0.6f, true }, { edge + 1.0f, true }, { 295.0f, true } };

    for (const auto& c : cases)
    {
        stack.toasts.clear();
        stack.addToast ("message", 2);
        auto* toast = stack.toasts[0];
        ASSERT_EQ (toast->getWidth(), 300);

        toast->mouseDown (pressAt (*toast, c.x));
        pumpBriefly();

        EXPECT_EQ (stack.toasts.isEmpty(), c.dismisses) << "press at x = " << c.x;
    }
}

TEST_F (ToastStackTest, DismissingMovesLaterToastsUpAndTheLastOneHidesTheStack)
{
    stack.addToast ("one", 0);
    stack.addToast ("two", 1);
    stack.addToast ("three", 2);

    auto* middle = stack.toasts[1];
    auto* last = stack.toasts[2];
    EXPECT_EQ (last->getY(), 140);

    middle->mouseDown (pressAt (*middle, 790.0f));
    ASSERT_TRUE (pumpUntil ([&] { return stack.toasts.size() == 2; }));

    EXPECT_EQ (stack.toasts[1], last);
    EXPECT_EQ (last->getY(), 80);
    EXPECT_TRUE (stack.isVisible());

    for (int remaining = 2; remaining > 0; --remaining)
    {
        auto* first = stack.toasts[0];
        first->mouseDown (pressAt (*first, 790.0f));
        ASSERT_TRUE (pumpUntil ([&] { return stack.toasts.size() == remaining - 1; }));
    }

    EXPECT_FALSE (stack.isVisible());
    EXPECT_EQ (stack.getNumChildComponents(), 0);
}

TEST_F (ToastStackTest, AChangeMessageFromAnythingElseChangesNothing)
{
    stack.addToast ("stays", 0);
    juce::ChangeBroadcaster stranger;
    stack.changeListenerCallback (&stranger);
    stack.changeListenerCallback (nullptr);

    EXPECT_EQ (stack.toasts.size(), 1);
    EXPECT_TRUE (stack.isVisible());
}

TEST_F (ToastStackTest, ToastsBeyondTheWindowAreLaidOutAllTheSame)
{
    for (int i = 0; i < 15; ++i)
        stack.addToast ("toast " + juce::String (i), 2);

    EXPECT_EQ (stack.toasts[12]->getBounds(), juce::Rectangle<int> (10, 740, 780, 50));
    EXPECT_EQ (stack.toasts[14]->getY(), 860);

    stack.setBounds (0, 0, 800, 550);
    EXPECT_EQ (stack.toasts[8]->getBottom(), 550);
}

TEST_F (ToastStackTest, PaintsTypeColoursOverADimmedWindow)
{
    struct Case { int type; juce::uint32 argb; };
    const Case cases[] = { { 0, 0xffbc2c2c }, { 1, 0xff2bbc6a }, { 2, 0xff424242 }, { -7, 0xff424242 } };

    stack.setBounds (0, 0, 400, 300);

    for (const auto& c : cases)
    {
        stack.toasts.clear();
        stack.addToast ("A message far too long to fit on one line of a toast that is only this wide", c.type);

        juce::Image image (juce::Image::ARGB, 400, 300, true);
        {
            juce::Graphics g (image);
            stack.paintEntireComponent (g, true);
        }

        // Inside the toast, below the text area and away from the rounded corners.
        EXPECT_EQ (image.getPixelAt (10 + 8, 20 + 47).getARGB(), c.argb) << "type " << c.type;

        // Outside the toasts the window is dimmed with black at alpha 0xCC.
        const auto dimmed = image.getPixelAt (5, 200);
        EXPECT_EQ (dimmed.getAlpha(), 0xcc);
        EXPECT_EQ (dimmed.getRed() + dimmed.getGreen() + dimmed.getBlue(), 0);

        // The message and "DISMISS" are drawn in white somewhere on the toast.
        int whitePixels = 0;
        for (int y = 20; y < 70; ++y)
            for (int x = 10; x < 390; ++x)
                if (image.getPixelAt (x, y) == juce::Colours::white)
                    ++whitePixels;
        EXPECT_GT (whitePixels, 50);
    }
}

TEST_F (ToastStackTest, ALongMessageStopsShortOfTheWholeDismissWord)
{
    // Drawn as in the window, in the window's look-and-feel and its typeface.
    ZV3DigitalLookAndFeel lookAndFeel;
    stack.setLookAndFeel (&lookAndFeel);
    const juce::ScopeGuard restore { [this] { stack.setLookAndFeel (nullptr); } };

    stack.setBounds (0, 0, 320, 400);
    stack.addToast (juce::String::repeatedString ("MESSAGE ", 20), 2);
    auto* toast = stack.toasts[0];
    const auto area = toast->getDismissAreaWidth();

    juce::Image image (juce::Image::ARGB, toast->getWidth(), toast->getHeight(), true);
    {
        juce::Graphics g (image);
        toast->paintEntireComponent (g, true);
    }

    const auto whiteInColumn = [&image] (int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                return true;
        return false;
    };

    // The message ends before the dismiss area: nothing bright in the gap.
    for (int x = toast->getWidth() - area - 4; x < toast->getWidth() - area; ++x)
        EXPECT_FALSE (whiteInColumn (x)) << "column " << x;

    // The word is drawn whole, not shortened: its ink spans most of its width.
    int first = -1, last = -1;
    for (int x = toast->getWidth() - area; x < toast->getWidth(); ++x)
        if (whiteInColumn (x))
        {
            if (first < 0)
                first = x;
            last = x;
        }

    ASSERT_GE (first, 0);
    EXPECT_GE ((float) (last - first + 1), 0.9f * toast->getDismissFont().getStringWidthFloat ("DISMISS"));

    juce::PNGImageFormat png;
    const auto file = juce::File (ZV3_TEST_OUTPUT_DIR).getChildFile ("toast-long-message.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (auto out = file.createOutputStream())
        png.writeImageToStream (image, *out);
}

TEST_F (ToastStackTest, ErrorsFromOtherThreadsAreLoggedAtOnceAndShownOnTheMessageThread)
{
    struct Raiser  : juce::Thread
    {
        explicit Raiser (NotificationToast& s) : juce::Thread ("ToastRaiser"), stack (s) {}
        void run() override  { stack.showError ("from a worker"); }
        NotificationToast& stack;
    };

    Raiser raiser (stack);
    raiser.startThread();
    ASSERT_TRUE (raiser.waitForThreadToExit (5000));

    EXPECT_EQ (logger.copyOfLines(), juce::StringArray ({ "ERROR: from a worker" }));
    EXPECT_TRUE (stack.toasts.isEmpty());   // not touched from the worker

    ASSERT_TRUE (pumpUntil ([&] { return stack.toasts.size() == 1; }));
    EXPECT_EQ (stack.toasts[0]->message, "ERROR: from a worker");
    EXPECT_TRUE (stack.isVisible());
}

TEST_F (ToastStackTest, ToastsNotDismissedShowAgainInTheNextWindowOfTheInstance)
{
    // The window closes with two toasts up: of three, the user dismissed one.
    notifications.showError ("kept");
    notifications.post ("dismissed", Notifications::success);
    notifications.post ("also kept", 2);
    ASSERT_EQ (stack.toasts.size(), 3);

    auto* dismissed = stack.toasts[1];
    dismissed->mouseDown (pressAt (*dismissed, 790.0f));
    ASSERT_TRUE (pumpUntil ([&] { return stack.toasts.size() == 2; }));
    stack.setVisible (false);

    NotificationToast reopened (notifications);
    ASSERT_EQ (reopened.toasts.size(), 2);
    EXPECT_EQ (reopened.toasts[0]->message, "ERROR: kept");
    EXPECT_EQ (reopened.toasts[0]->type, (int) Toast::error);
    EXPECT_EQ (reopened.toasts[1]->message, "also kept");
    EXPECT_EQ (reopened.toasts[1]->type, 2);
    EXPECT_TRUE (reopened.isVisible());
}

TEST (Notifications, EachInstanceShowsOnlyItsOwnMessages)
{
    Notifications first, second;
    NotificationToast firstStack (first), secondStack (second);

    first.showError ("first's problem");
    std::thread worker ([&] { second.post ("second's news", Notifications::success); });
    worker.join();
    ASSERT_TRUE (pumpUntil ([&] { return secondStack.toasts.size() == 1; }));

    ASSERT_EQ (firstStack.toasts.size(), 1);
    EXPECT_EQ (firstStack.toasts[0]->message, "ERROR: first's problem");
    EXPECT_EQ (secondStack.toasts[0]->message, "second's news");

    // The addToast of a stack posts to its own instance.
    secondStack.addToast ("only here", 2);
    EXPECT_EQ (firstStack.toasts.size(), 1);
    EXPECT_EQ (secondStack.toasts.size(), 2);
}

TEST (Notifications, MessagesPostedWithoutAWindowWaitForOne)
{
    // The processor and the preset manager report while no window is open, on
    // the message thread and on others.
    Notifications notifications;
    notifications.post ("before any window", Notifications::success);
    std::thread worker ([&] { notifications.post ("from a worker", 2); });
    worker.join();
    pumpBriefly();   // the hand-over runs and finds no view

    NotificationToast stack (notifications);
    ASSERT_EQ (stack.toasts.size(), 2);
    EXPECT_EQ (stack.toasts[0]->message, "before any window");
    EXPECT_EQ (stack.toasts[1]->message, "from a worker");
    EXPECT_TRUE (stack.isVisible());
}

TEST (Notifications, MessagesWaitingForAWindowAreBoundedTheNewestKept)
{
    // An instance left without its window for long keeps reporting, on the
    // message thread (delivered at once, with no view to take them) and on a
    // host's thread (left to the message thread); only the newest wait.
    constexpr int perThread = 200, kept = 64;
    ASSERT_EQ (Notifications::maxWaitingMessages, (size_t) kept);

    for (bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "from another thread" : "on the message thread");
        Notifications notifications;
        const auto postAll = [&] { for (int i = 0; i < perThread; ++i) notifications.post ("m" + juce::String (i), 2); };

        if (fromAnotherThread)
            std::thread (postAll).join();
        else
            postAll();

        pumpBriefly();

        NotificationToast stack (notifications);
        ASSERT_EQ (stack.toasts.size(), kept);
        EXPECT_EQ (stack.toasts.getFirst()->message, "m" + juce::String (perThread - kept));
        EXPECT_EQ (stack.toasts.getLast()->message, "m" + juce::String (perThread - 1));

        // With the window open nothing is dropped.
        for (int i = 0; i < perThread; ++i)
            notifications.post ("shown " + juce::String (i), 2);
        EXPECT_EQ (stack.toasts.size(), kept + perThread);
    }
}

TEST_F (ToastStackTest, APresetErrorShowsItsReasonAndTheWholePath)
{
    ZV3DigitalLookAndFeel lookAndFeel;
    stack.setLookAndFeel (&lookAndFeel);
    const juce::ScopeGuard restore { [this] { stack.setLookAndFeel (nullptr); } };

    // As the preset manager words it, for a path deep enough to need more than
    // the toast's first line.
    const juce::String path ("/home/someone/.config/Zelvanto 3/Presets/My Collection/Leads 2026/Bright Lead.zv3pre");

    for (const juce::String reason : { "the file does not exist", "it is empty", "No space left on device" })
    {
        SCOPED_TRACE (reason);
        notifications.showError ("Couldn't load preset! " + reason + ": " + path);
        auto* toast = stack.toasts.getLast();
        ASSERT_NE (toast, nullptr);
        EXPECT_EQ (toast->getWidth(), 780);   // the window is 800 wide
        EXPECT_EQ (toast->message, "ERROR: Couldn't load preset! " + reason + ": " + path);

        // Drawn whole: the toast holds the ink of the whole message on one line.
        const auto image = stack.createComponentSnapshot (stack.getLocalBounds(), true, 1.0f);
        const auto expected = Snapshots::textInkOnOneLine (toast->message, ZV3DigitalLookAndFeel::fontFor (*toast, juce::Font (18.0f)),
                                                           Toast::getColourForType (Toast::error));
        const auto area = toast->getBounds().withTrimmedRight (toast->getDismissAreaWidth());
        EXPECT_NEAR ((double) Snapshots::textInk (image, area), (double) expected, 0.03 * expected);
    }
}

TEST_F (ToastStackTest, ALongPathIsShownWholeOverAsManyLinesAsItNeeds)
{
    ZV3DigitalLookAndFeel lookAndFeel;
    stack.setLookAndFeel (&lookAndFeel);
    const juce::ScopeGuard restore { [this] { stack.setLookAndFeel (nullptr); } };
    stack.setBounds (0, 0, 800, 550);

    // A path of 80 characters, as a deep folder gives one, in the message that
    // tells the user where to open the manual by hand.
    juce::String path ("/home/someone/Music/Plug-in Data/Zelvanto 3 Factory");
    path << juce::String::repeatedString ("/x", 40);
    path = path.substring (0, 80 - juce::String ("/Manual.pdf").length()) + "/Manual.pdf";
    ASSERT_EQ (path.length(), 80);
    const auto message = "ERROR: No xdg-open (xdg-utils) to open the manual. Open it by hand: " + path;

    stack.addToast (message, Toast::error);
    stack.addToast ("the next message", Toast::error);
    auto* toast = stack.toasts[0];

    // Taller than a toast of one line, and the next one follows 10 pixels below.
    EXPECT_GT (toast->getHeight(), NotificationToast::toastHeight);
    EXPECT_EQ (stack.toasts[1]->getY(), toast->getBottom() + 10);
    EXPECT_EQ (stack.toasts[1]->getHeight(), NotificationToast::toastHeight);

    const auto image = stack.createComponentSnapshot (stack.getLocalBounds(), true, 1.0f);
    Snapshots::writePng (image, "toast-long-path.png");

    // The same message drawn on one line wide enough for all of it, in the same
    // font and colours: the toast shows whole what holds as much ink. A message
    // cut short, or ended in "...", loses the ink of its end.
    const auto expected = Snapshots::textInkOnOneLine (message, ZV3DigitalLookAndFeel::fontFor (*toast, juce::Font (18.0f)),
                                                       Toast::getColourForType (Toast::error));
    ASSERT_GT (expected, 500);

    const auto textArea = toast->getBounds().withTrimmedRight (toast->getDismissAreaWidth());
    const auto shown = Snapshots::textInk (image, textArea);
    EXPECT_NEAR ((double) shown, (double) expected, 0.03 * expected) << "ink of the message in the toast";

    // Its last line ends the path: ink in the lowest text line, and none at all
    // between the toast's last line and its bottom edge.
    EXPECT_GT (Snapshots::textInk (image, textArea.withTop (textArea.getBottom() - 25).withTrimmedBottom (5)), 30);
    EXPECT_EQ (Snapshots::textInk (image, textArea.withTop (textArea.getBottom() - 3)), 0);
}
