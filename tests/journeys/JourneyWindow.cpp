#include "JourneyWindow.h"
#include "../SpawnedProcess.h"

// Xlib last: its macros clash with the framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    constexpr int openTimeoutMs = 20000;

    juce::String findOnPath (const juce::String& program)
    {
        for (auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        {
            const auto candidate = juce::File (folder).getChildFile (program);
            if (folder.isNotEmpty() && candidate.existsAsFile())
                return candidate.getFullPathName();
        }
        return {};
    }
}

/** Reads a window's pixels from the X server through a connection of its own. */
juce::Image JourneyWindow::captureWindow (unsigned long windowId)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    juce::Image result;
    XWindowAttributes attributes;

    if (XGetWindowAttributes (display, (Window) windowId, &attributes) != 0
        && attributes.map_state == IsViewable && attributes.width > 0 && attributes.height > 0)
    {
        // Children of the same depth (the plug-in's embedded window) are part
        // of what a viewable window shows.
        if (auto* image = XGetImage (display, (Window) windowId, 0, 0, (unsigned int) attributes.width,
                                     (unsigned int) attributes.height, AllPlanes, ZPixmap))
        {
            const auto shiftOf = [] (unsigned long mask)
            {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0)
                    mask >>= 1, ++shift;
                return shift;
            };
            const auto channel = [] (unsigned long pixel, unsigned long mask, int shift)
            {
                const auto maximum = mask >> shift;
                return (juce::uint8) (maximum == 0 ? 0 : ((pixel & mask) >> shift) * 255 / maximum);
            };

            const int rs = shiftOf (image->red_mask), gs = shiftOf (image->green_mask), bs = shiftOf (image->blue_mask);
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);

            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    result.setPixelAt (x, y, juce::Colour (channel (pixel, image->red_mask, rs),
                                                           channel (pixel, image->green_mask, gs),
                                                           channel (pixel, image->blue_mask, bs)));
                }

            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return result;
}

//==============================================================================
juce::String JourneyWindow::whyJourneysCannotRun()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return "needs an X display (run under xvfb-run)";

    if (findOnPath ("xdotool").isEmpty())
        return "needs xdotool (scripts/packages.sh installs it)";

    return {};
}

juce::File JourneyWindow::outputFile (const juce::String& name)
{
    return juce::File (ZV3_TEST_OUTPUT_DIR).getChildFile ("journeys").getChildFile (name);
}

bool JourneyWindow::pluginHasKeyboardFocus() const
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    Window focus = None;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);

    bool inPlugin = false;
    bool hostsOwn = false;
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        hostsOwn = hostsOwn || (Window) juce::ComponentPeer::getPeer (i)->getNativeHandle() == focus;

    // Up from the focus to the host's top-level window.
    for (auto w = focus; ! hostsOwn && w != None && w != PointerRoot;)
    {
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            break;
        if (children != nullptr)
            XFree (children);

        if (parent == (Window) windowId)
        {
            inPlugin = true;
            break;
        }
        w = parent == root ? None : parent;
    }

    XCloseDisplay (display);
    return inPlugin;
}

bool JourneyWindow::isUnderWindowManager()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    // A manager that follows the desktop's conventions names its own check
    // window on the root window.
    bool found = false;
    const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);

    if (check != None)
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                &type, &format, &count, &left, &data) == Success)
        {
            found = type == XA_WINDOW && count == 1;
            if (data != nullptr)
                XFree (data);
        }
    }

    XCloseDisplay (display);
    return found;
}

bool JourneyWindow::startWindowManager (const juce::String& program)
{
    if (isUnderWindowManager())
        return true;

    windowManager = std::make_unique<SpawnedProcess>();
    if (! windowManager->start ({ program }, SpawnedProcess::Capture::nothing))
    {
        error = program + " could not be started";
        return false;
    }

    if (! waitUntil ([] { return isUnderWindowManager(); }, openTimeoutMs))
    {
        error = program + " did not take the display";
        return false;
    }

    return true;
}

JourneyWindow::JourneyWindow (PluginTestHost::Format format, const juce::String& windowTitle)
    : loader (format), title (windowTitle)
{
    if (const auto manager = juce::SystemStats::getEnvironmentVariable ("ZV3_JOURNEY_WINDOW_MANAGER", {});
        manager.isNotEmpty() && ! startWindowManager (manager))
        return;

    instance = loader.create (44100.0, 512, error);
    if (instance == nullptr)
    {
        error = "could not load the plug-in: " + error;
        return;
    }

    instance->prepareToPlay (44100.0, 512);
    editor.reset (instance->createEditorIfNeeded());
    if (editor == nullptr)
    {
        error = "the plug-in made no window";
        return;
    }

    editor->setName (windowTitle);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setTopLeftPosition (0, 0);
    editor->setVisible (true);

    auto* peer = editor->getPeer();
    if (peer == nullptr)
    {
        error = "the window has no native window";
        return;
    }

    const auto expected = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();

    // Open once the X server lists it as viewable under its title.
    juce::String found;
    const auto listed = waitUntil ([&]
    {
        found.clear();
        return runXdotool ({ "search", "--onlyvisible", "--name", "^" + title + "$" }, &found, 2000)
               && juce::StringArray::fromLines (found.trim()).contains (juce::String (expected));
    }, openTimeoutMs);

    if (! listed)
    {
        error = "the X server did not show a window titled \"" + title + "\" (found: " + found.trim() + ")";
        return;
    }

    windowId = expected;
    error.clear();
}

JourneyWindow::~JourneyWindow()
{
    if (editor != nullptr)
    {
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        settle (50);
    }

    if (instance != nullptr)
        instance->releaseResources();
}

//==============================================================================
bool JourneyWindow::runXdotool (const juce::StringArray& arguments, juce::String* output, int maxMilliseconds)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);

    SpawnedProcess xdotool;
    if (! xdotool.start (command, output != nullptr ? SpawnedProcess::Capture::standardOutput
                                                    : SpawnedProcess::Capture::nothing))
    {
        error = "xdotool could not be started";
        return false;
    }

    // The window takes what xdotool sends while the message loop runs.
    if (! xdotool.finish (maxMilliseconds, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); }))
    {
        error = "xdotool " + arguments.joinIntoString (" ") + " did not finish";
        return false;
    }

    if (output != nullptr)
        *output = xdotool.output();

    if (xdotool.exitCode() != 0)
    {
        // "search" answers 1 when nothing matches yet; the caller decides.
        if (arguments[0] != "search")
            error = "xdotool " + arguments.joinIntoString (" ") + " failed with " + juce::String (xdotool.exitCode());
        return false;
    }

    return true;
}

bool JourneyWindow::moveTo (int x, int y)
{
    // Without --sync, which waits for good when the pointer is there already.
    const auto done = runXdotool ({ "mousemove", "--window", juce::String (windowId), juce::String (x), juce::String (y) });
    settle (30);
    return done;
}

bool JourneyWindow::click (int x, int y, int button, int count)
{
    if (! moveTo (x, y))
        return false;

    const auto done = runXdotool ({ "click", "--repeat", juce::String (count), "--delay", "80", juce::String (button) })
                   && nudge()
                   && moveAway();
    settle (60);
    return done;
}

bool JourneyWindow::moveAway()
{
    // A pointer resting on a control brings up its tooltip after a moment, over
    // whatever lies near it, and gives the control its look under the pointer;
    // on a busy machine that moment comes before the picture is read. The
    // pointer goes to the window's bare background right of the "Playback"
    // heading instead: off the window, the window hears no more of the pointer
    // and keeps the control it last saw under it.
    return moveTo (editor->getWidth() - 100, 60);
}

bool JourneyWindow::focusHostWindow()
{
    const auto done = runXdotool ({ "windowfocus", "--sync", juce::String ((juce::int64) windowId) }) && nudge();
    settle (60);
    return done;
}

bool JourneyWindow::typeText (const juce::String& text)
{
    const auto done = runXdotool ({ "type", "--delay", "30", "--", text }) && nudge();
    settle (60);
    return done;
}

bool JourneyWindow::pressKeys (const juce::String& keys)
{
    const auto done = runXdotool ({ "key", "--delay", "30", "--", keys }) && nudge();
    settle (60);
    return done;
}

bool JourneyWindow::nudge()
{
    // The plug-in's copy of the framework reads its X connection only when the
    // host's event loop finds the connection readable. Events that came in
    // while it read something else wait in Xlib's queue, unseen, until the next
    // event arrives: with a perfectly still pointer a click or a finished paint
    // can wait for good. A hand is never that still; a pixel there and back
    // brings the window what waits.
    return runXdotool ({ "mousemove_relative", "--", "1", "0" })
        && runXdotool ({ "mousemove_relative", "--", "-1", "0" });
}

//==============================================================================
void JourneyWindow::settle (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

std::unique_ptr<juce::XmlElement> JourneyWindow::readState() const
{
    return PluginTestHost::savedPluginState (*instance);
}

juce::String JourneyWindow::savedParameter (const juce::String& id) const
{
    if (const auto state = readState())
        for (auto* param : state->getChildWithTagNameIterator ("PARAM"))
            if (param->getStringAttribute ("id") == id)
                return param->getStringAttribute ("value");

    return {};
}

juce::String JourneyWindow::parameterText (const juce::String& name) const
{
    if (auto* p = PluginTestHost::findParameter (*instance, name))
        return p->getCurrentValueAsText();

    return {};
}

juce::Image JourneyWindow::capture() const
{
    return windowId != 0 ? captureWindow (windowId) : juce::Image();
}

bool JourneyWindow::saveCapture (const juce::File& file) const
{
    return writePng (capture(), file);
}

bool JourneyWindow::writePng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::StringArray JourneyWindow::findWindows (const juce::String& windowTitle)
{
    juce::String found;
    if (! runXdotool ({ "search", "--onlyvisible", "--name", "^" + windowTitle + "$" }, &found, 2000))
        return {};

    auto ids = juce::StringArray::fromLines (found.trim());
    ids.removeEmptyStrings();
    return ids;
}

juce::Rectangle<int> JourneyWindow::waitForMenu (int maxMilliseconds)
{
    // The menu waited for last may still be on the server for a moment after
    // its item was chosen, until the window's connection is flushed: it is not
    // the one this wait is for.
    juce::Rectangle<int> bounds;
    juce::String found;
    waitUntil ([&]
    {
        const auto menus = findWindows ("menu");
        if (menus.size() != 1 || menus[0] == lastMenu)
            return false;
        bounds = screenBoundsOf ((unsigned long) menus[0].getLargeIntValue());
        found = menus[0];
        return ! bounds.isEmpty();
    }, maxMilliseconds);

    if (bounds.isEmpty())
        return {};

    // The framework's menu takes a button released within 250 ms of its
    // opening for the end of the click that opened it, and chooses nothing:
    // the click on an item comes once that time has passed, as a hand's does.
    lastMenu = found;
    settle (300);
    return bounds;
}

juce::Rectangle<int> JourneyWindow::screenBoundsOf (unsigned long otherWindowId)
{
    juce::String answer;
    if (! runXdotool ({ "getwindowgeometry", "--shell", juce::String (otherWindowId) }, &answer, 2000))
        return {};

    // Lines of NAME=VALUE: WINDOW, X, Y, WIDTH, HEIGHT, SCREEN.
    juce::StringPairArray values;
    for (const auto& line : juce::StringArray::fromLines (answer))
        values.set (line.upToFirstOccurrenceOf ("=", false, false).trim(), line.fromFirstOccurrenceOf ("=", false, false).trim());

    return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
}

bool JourneyWindow::waitForPixel (int x, int y, juce::Colour colour, int tolerance, int maxMilliseconds)
{
    const auto seen = waitUntil ([&]
    {
        const auto image = capture();
        if (! image.isValid() || ! image.getBounds().contains (x, y))
            return false;

        const auto seen = image.getPixelAt (x, y);
        return std::abs (seen.getRed() - colour.getRed()) <= tolerance
            && std::abs (seen.getGreen() - colour.getGreen()) <= tolerance
            && std::abs (seen.getBlue() - colour.getBlue()) <= tolerance;
    }, maxMilliseconds);

    if (! seen)
    {
        // What the window showed instead, to look at.
        const auto file = outputFile (juce::File::createLegalFileName (title) + " (timed out).png");
        saveCapture (file);
        error = "waited in vain for " + colour.toDisplayString (false) + " at " + juce::String (x) + ", " + juce::String (y)
              + "; the window is in " + file.getFullPathName();
    }

    return seen;
}
