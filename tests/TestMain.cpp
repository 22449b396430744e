#include <gtest/gtest.h>
// Before Xlib, whose macros clash with the framework's names.
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"
#include <juce_events/juce_events.h>
#include <X11/Xlib.h>
#include <csignal>

#include "TestEnvironment.h"

namespace
{
    // JUCE installs its own X error handler only in stand-alone applications; under
    // a bare Xvfb without a window manager Xlib's default handler would end the
    // process on the first BadAtom.
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

    /** Makes the window-manager properties known to the X server, as a desktop's
        window manager does. The framework looks them up only where they exist,
        and on a bare Xvfb then reads and writes properties named by no atom,
        which X answers with errors. Ignoring them is not enough once a hosted
        instrument draws with GTK: GTK installs its own handler, which ends the
        process on such an error. Made before the framework starts, so its
        look-ups find them; the connection stays open until the framework has
        its own, as the X server forgets its atoms when its last client leaves. */
    struct WindowManagerAtoms
    {
        WindowManagerAtoms()  : display (XOpenDisplay (nullptr))
        {
            if (display == nullptr)
                return;

            for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_HIDDEN",
                                "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE",
                                "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
                                "_NET_WM_PID", "_NET_WM_ICON", "_NET_WM_USER_TIME", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
                XInternAtom (display, name, False);

            XSync (display, False);
        }

        ~WindowManagerAtoms()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }

        Display* const display;
    };
}

int main (int argc, char** argv)
{
    // As the hosts the plug-in runs in do: a write to a pipe or socket whose
    // other end has gone (the X server's, a child's) is an error the writer
    // handles, not the end of the process.
    std::signal (SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest (&argc, argv);
    XSetErrorHandler (ignoreXErrors);
    const WindowManagerAtoms windowManagerAtoms;

    // The instrument that host-level tests load draws with GTK, whose settings
    // client writes into the home folder in the background, after a test has
    // removed its temporary one: settings stay in memory instead.
    ::setenv ("GSETTINGS_BACKEND", "memory", 1);

    // Keep the whole run away from the real user's files, including whatever the
    // plug-ins loaded by host-level tests write.
    // A death test's child is a new run of this program that ends without
    // cleaning up: its folders go inside the parent run's, which removes them.
    const auto* parentRoot = std::getenv ("ZV3_TEST_PARENT_ROOT");
    ScopedTestFolders processFolders (parentRoot != nullptr ? juce::File (parentRoot) : juce::File());
    if (parentRoot == nullptr)
        ::setenv ("ZV3_TEST_PARENT_ROOT", processFolders.root.getFullPathName().toRawUTF8(), 1);

    // The plug-ins loaded by host-level tests find the factory data as installed.
    juce::File (ZV3_TEST_SOURCE_DIR).getChildFile ("resources/factory").copyDirectoryTo (processFolders.factory);

    juce::ScopedJuceInitialiser_GUI juce;
    Zelvanto3AudioProcessor::setEditorFactory (&Zelvanto3AudioProcessorEditor::create);
    return RUN_ALL_TESTS();
}
