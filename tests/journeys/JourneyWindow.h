#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

#include "PluginTestHost.h"
#include "TestEnvironment.h"

class SpawnedProcess;

/** A built plug-in's window as a person meets it: the binary loaded through the
    framework's hosting, its editor opened in a real top-level X window with a
    known title, and the pointer and the keyboard driven through the X server
    with xdotool, so every click and key press reaches the plug-in's own window
    the way a person's does.

    What a journey checks comes from outside the plug-in: its saved state (as a
    host saves it), its parameters as the host sees them, the files it writes,
    and pictures of the window as the X server shows it.

    Everything here runs on the test's message thread. While xdotool runs, and
    while a journey waits for an effect, the message loop is kept running, which
    also serves the plug-in's window (the VST3 wrapper hands its X connection to
    this host's event loop). Every wait is bounded.

    A journey needs an X display of its own: other tests' windows on the same
    display could lie over this one and take its clicks. Each journey therefore
    runs as its own ctest entry under its own xvfb-run (tests/CMakeLists.txt,
    zv3_add_journey); run by hand, `xvfb-run -a tests/zv3_host_tests
    --gtest_filter='Journey*'` does the same.

    When the environment variable ZV3_JOURNEY_WINDOW_MANAGER names a window
    manager (zv3_add_journey's WINDOW_MANAGER), it is started on the display
    before the window opens and ended after it closed: the window then lives
    in a frame of the manager's, which moves the X keyboard focus as a
    desktop's does.
*/
class JourneyWindow
{
public:
    /** Loads the plug-in, prepares it, opens its window titled `title` and waits
        until the X server shows it. Check getError() afterwards. */
    JourneyWindow (PluginTestHost::Format format, const juce::String& title);

    /** Closes the window as a host does, then releases the plug-in. */
    ~JourneyWindow();

    /** Empty when the window is open; otherwise why not. */
    const juce::String& getError() const noexcept               { return error; }

    /** True when a window manager runs on the display. */
    static bool isUnderWindowManager();

    /** Why journeys cannot run here (no display, no xdotool); empty when they can. */
    static juce::String whyJourneysCannotRun();

    /** Where journeys keep their pictures: build/test-output/journeys/NAME. */
    static juce::File outputFile (const juce::String& name);

    juce::AudioPluginInstance& getInstance() const noexcept      { return *instance; }
    juce::AudioProcessorEditor& getEditor() const noexcept       { return *editor; }

    /** The top-level X window: what xdotool addresses and capture() reads. */
    unsigned long getWindowId() const noexcept                   { return windowId; }

    //==============================================================================
    // Input, in the window's own coordinates. Each returns false (and keeps the
    // reason in getError()) when xdotool failed or did not finish in time.

    /** Moves the pointer there, clicks `button` (1 left, 3 right) `count` times
        and moves the pointer on to a bare part of the window, as a hand moves
        on after a click. */
    bool click (int x, int y, int button = 1, int count = 1);

    /** Moves the pointer to a bare part of the window, where no control shows
        a tooltip or its look under the pointer. */
    bool moveAway();

    /** Moves the pointer there without clicking. */
    bool moveTo (int x, int y);

    /** Gives the X keyboard focus to the host's top-level window, as a click
        on the host's own part of its window does. */
    bool focusHostWindow();

    /** Types the text into whatever has the keyboard focus. */
    bool typeText (const juce::String& text);

    /** Presses keys by their X names, e.g. "Return", "Escape", "ctrl+a". */
    bool pressKeys (const juce::String& keys);

    //==============================================================================
    // Waiting and reading.

    /** Keeps the message loop (and the plug-in's window) running for a while. */
    void settle (int milliseconds = 100);

    /** Keeps the message loop running until `done` holds, for at most
        `maxMilliseconds`; true when it held. While it waits, the pointer moves
        a pixel and back every half second (see nudge()): an event the
        plug-in's connection took in while it was busy reading something else
        is handed on, however long the busy moment lasted. */
    template <typename Condition>
    bool waitUntil (Condition&& done, int maxMilliseconds = 10000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;

        for (;;)
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (now > deadline)
                return done();

            if (dispatchUntil (done, (int) juce::jmin ((juce::uint32) 500, deadline - now)))
                return true;

            nudge();
        }
    }

    /** The plug-in's own state as its host would save it now (null when it
        cannot be read). */
    std::unique_ptr<juce::XmlElement> readState() const;

    /** A parameter's value as the state holds it (the "value" of its "PARAM"
        entry), or empty when the state has no parameter of that id. */
    juce::String savedParameter (const juce::String& id) const;

    /** A parameter as the host shows it: the plug-in's text for its current
        value, or empty when there is no parameter of that name. */
    juce::String parameterText (const juce::String& name) const;

    /** The window as the X server shows it (the plug-in's embedded window
        included); an invalid image when it cannot be read. */
    juce::Image capture() const;

    /** Writes capture() as a PNG; false when that failed. */
    bool saveCapture (const juce::File& file) const;

    /** Another top-level window the plug-in opened (a window of its own, a
        menu): the viewable X windows titled exactly `title`. */
    juce::StringArray findWindows (const juce::String& windowTitle);

    /** Waits until one menu of the plug-in's is open, other than the one the
        last call found, for at most `maxMilliseconds`; where it lies, or empty
        when none opened. */
    juce::Rectangle<int> waitForMenu (int maxMilliseconds = 10000);

    /** Where an X window lies on the screen (the plug-in's window lies at
        0, 0, so these are window coordinates too); empty when unknown. */
    juce::Rectangle<int> screenBoundsOf (unsigned long otherWindowId);

    /** True when the X keyboard focus lies in the plug-in's own window: below
        the host's top-level window and none of the host's own windows. */
    bool pluginHasKeyboardFocus() const;

    /** Any viewable X window as the X server shows it; invalid when it cannot
        be read. */
    static juce::Image captureWindow (unsigned long windowId);

    /** Writes an image as a PNG; false when that failed. */
    static bool writePng (const juce::Image& image, const juce::File& file);

    /** Waits until the pixel at (x, y) of the captured window is `colour`
        (within `tolerance` per channel). When it never is, the window as it
        was is written beside the journeys' pictures and getError() says where. */
    bool waitForPixel (int x, int y, juce::Colour colour, int tolerance = 2, int maxMilliseconds = 10000);

private:
    bool runXdotool (const juce::StringArray& arguments, juce::String* output = nullptr, int maxMilliseconds = 10000);
    bool nudge();

    bool startWindowManager (const juce::String& program);

    std::unique_ptr<SpawnedProcess> windowManager;   // declared first: ends last
    PluginTestHost::Loader loader;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::String title;
    unsigned long windowId = 0;
    juce::String error;
    juce::String lastMenu;   // the X window id waitForMenu found last

    JUCE_DECLARE_NON_COPYABLE (JourneyWindow)
};
