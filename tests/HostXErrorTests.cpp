// X errors of the plug-in's own X connection never reach the host's X error
// handler; the host's connections still report theirs.
//
// The host here installs a handler that records every X error, as GTK's ends
// the program on any. The plug-in's window then meets a window that another
// client destroyed meanwhile: a drag announced by a window that is gone by the
// time the plug-in asks it for its types and answers it. A second drag, from a
// window that stays, is answered to the test: the plug-in has then dealt with
// the first.

#include <gtest/gtest.h>

// Before Xlib, whose macros clash with the framework's names.
#include "PluginTestHost.h"
#include "WindowEvents.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <algorithm>
#include <memory>
#include <vector>

using namespace PluginTestHost;

namespace
{
    struct RecordedXError
    {
        Display* display;
        int errorCode;
        int requestCode;
    };

    std::vector<RecordedXError> recordedXErrors;

    int recordXError (Display* display, XErrorEvent* event)
    {
        recordedXErrors.push_back ({ display, event->error_code, event->request_code });
        return 0;
    }

    /** The process's X error handler records every error while it exists. */
    struct RecordingXErrorHandler
    {
        RecordingXErrorHandler()   { recordedXErrors.clear(); }

        ~RecordingXErrorHandler()
        {
            XSetErrorHandler (previous);
            recordedXErrors.clear();
        }

        const XErrorHandler previous = XSetErrorHandler (recordXError);
    };

    std::string describe (const std::vector<RecordedXError>& errors)
    {
        std::string text;
        for (const auto& e : errors)
            text += " [error " + std::to_string (e.errorCode) + " for request " + std::to_string (e.requestCode) + "]";
        return text;
    }

    std::vector<RecordedXError> errorsNotOf (Display* display)
    {
        std::vector<RecordedXError> others;
        for (const auto& e : recordedXErrors)
            if (e.display != display)
                others.push_back (e);
        return others;
    }

    bool hasProperty (Display* display, Window window, const char* name)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const auto status = XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 1, False,
                                                AnyPropertyType, &type, &format, &count, &after, &data);
        if (data != nullptr)
            XFree (data);
        return status == Success && type != None;
    }

    /** The first window below the host's window `top`, breadth first, that the
        framework made as a window of its own (every such window takes drops,
        "XdndAware") and that is none of the host's own (the host's framework
        may embed the plug-in in a window of its own): the plug-in's. */
    Window findPluginWindow (Display* probe, Window top)
    {
        std::vector<Window> hostWindows;
        for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
            hostWindows.push_back ((Window) juce::ComponentPeer::getPeer (i)->getNativeHandle());

        std::vector<Window> queue { top };

        for (size_t next = 0; next < queue.size(); ++next)
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree (probe, queue[next], &root, &parent, &children, &count) == 0)
                continue;

            for (unsigned int i = 0; i < count; ++i)
                queue.push_back (children[i]);

            if (children != nullptr)
                XFree (children);

            if (std::find (hostWindows.begin(), hostWindows.end(), queue[next]) == hostWindows.end()
                && hasProperty (probe, queue[next], "XdndAware"))
                return queue[next];
        }

        return 0;
    }

    /** An Xdnd message from the drag's `source` to `target`; "XdndEnter" says
        "more than three types", so the target reads the source's type list,
        and offers one type of its own. */
    void sendDragMessage (Display* probe, Window target, Window source, const char* message)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom (probe, message, False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) source;
        if (juce::String (message) == "XdndEnter")
        {
            event.xclient.data.l[1] = (3L << 24) | 1;   // Xdnd version 3, type list on the source
            event.xclient.data.l[2] = (long) XA_INTEGER;
        }
        XSendEvent (probe, target, False, NoEventMask, &event);
    }

    /** Runs the host's message loop until the probe's window `source` got an
        "XdndStatus"; false when none came within the bound. */
    bool waitForDragStatus (Display* probe, Window source)
    {
        const auto status = XInternAtom (probe, "XdndStatus", False);
        for (int i = 0; i < 2000; ++i)
        {
            while (XPending (probe) > 0)
            {
                XEvent event {};
                XNextEvent (probe, &event);
                if (event.type == ClientMessage && event.xclient.window == source && event.xclient.message_type == status)
                    return true;
            }

            if (! dealWithPendingWindowEvents())
                return false;
        }
        return false;
    }

    class XErrorsInHost  : public ::testing::TestWithParam<Format> {};
}

TEST_P (XErrorsInHost, PluginConnectionErrorsNeverReachTheHostsHandler)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    Loader loader (GetParam());
    juce::String error;
    auto instance = loader.create (44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());

    auto* hostDisplay = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE (hostDisplay, nullptr);

    // A connection of the test's own, which makes the windows of the drags.
    std::unique_ptr<Display, int (*) (Display*)> probe (XOpenDisplay (nullptr), XCloseDisplay);
    ASSERT_NE (probe, nullptr);
    const auto root = DefaultRootWindow (probe.get());

    const RecordingXErrorHandler handler;

    // Twice: the window of a plug-in that stays loaded opens again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("window opened " + std::to_string (round + 1) + " times");
        recordedXErrors.clear();

        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
        ASSERT_TRUE (dealWithPendingWindowEvents());

        const auto pluginWindow = findPluginWindow (probe.get(), (Window) editor->getPeer()->getNativeHandle());
        ASSERT_NE (pluginWindow, 0u) << "no window of the plug-in's inside the host's";

        const auto gone = XCreateSimpleWindow (probe.get(), root, 0, 0, 10, 10, 0, 0, 0);
        const auto stays = XCreateSimpleWindow (probe.get(), root, 0, 0, 10, 10, 0, 0, 0);
        XDestroyWindow (probe.get(), gone);
        XSync (probe.get(), False);

        sendDragMessage (probe.get(), pluginWindow, gone, "XdndEnter");
        sendDragMessage (probe.get(), pluginWindow, gone, "XdndLeave");
        sendDragMessage (probe.get(), pluginWindow, stays, "XdndEnter");
        XFlush (probe.get());
        const auto answered = waitForDragStatus (probe.get(), stays);
        sendDragMessage (probe.get(), pluginWindow, stays, "XdndLeave");
        XSync (probe.get(), False);
        ASSERT_TRUE (dealWithPendingWindowEvents());
        ASSERT_TRUE (answered) << "the plug-in did not answer the second drag";

        // No error came from any connection but the test's own.
        EXPECT_TRUE (errorsNotOf (probe.get()).empty())
            << "X errors of another connection reached the process's handler:" << describe (errorsNotOf (probe.get()));

        // The host's connections still report theirs: the framework's of the
        // host and the test's own, each asking about the window that is gone.
        for (auto* display : { hostDisplay, probe.get() })
        {
            recordedXErrors.clear();
            Window r = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            EXPECT_EQ (XQueryTree (display, gone, &r, &parent, &children, &count), 0);
            XSync (display, False);
            ASSERT_EQ (recordedXErrors.size(), 1u) << describe (recordedXErrors);
            EXPECT_EQ (recordedXErrors[0].display, display);
            EXPECT_EQ (recordedXErrors[0].errorCode, BadWindow);
            EXPECT_EQ (recordedXErrors[0].requestCode, X_QueryTree);
        }

        XDestroyWindow (probe.get(), stays);
        XSync (probe.get(), False);

        editor->setVisible (false);
        ASSERT_TRUE (dealWithPendingWindowEvents());
        instance->editorBeingDeleted (editor.get());
        editor.reset();
        ASSERT_TRUE (dealWithPendingWindowEvents());

        // The plug-in put no handler of its own in the process's place.
        EXPECT_EQ (XSetErrorHandler (recordXError), recordXError);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, XErrorsInHost, ::testing::Values (Format::lv2, Format::vst2, Format::vst3),
                          [] (const auto& info) { return juce::String (formatName (info.param)).toStdString(); });
