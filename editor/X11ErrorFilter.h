#pragma once

#include <juce_events/juce_events.h>

/** Keeps the X errors of the plug-in's own X connection away from the host.

    The framework opens an X connection of its own inside the plug-in and, in a
    plug-in, installs no X error handler: its errors go to the handler of the
    process, which belongs to the host. GTK's ends the program on any error, and
    a window that another client destroys between two of the framework's
    requests (a window manager's frame around a window that is closing, the X
    focus the framework asks about) gives one. The framework checks the result
    of each request it depends on and ignores X errors where it owns the
    process; so does this, for its connection alone: Xlib is told to drop every
    error that arrives on that connection before any handler hears of it
    (`XESetWireToError`). The process's handler and the host's own connections
    are left as they were.

    Installed on the framework's connection when a window opens, once per
    connection; removed when the framework shuts down, just before it closes
    that connection. Message thread only.
*/
class X11ErrorFilter  : private juce::DeletedAtShutdown
{
public:
    /** Drops the errors of the framework's X connection from now on; does
        nothing when it already does, or when the framework has no X display. */
    static void install();

    /** True while the framework's connection drops its errors. */
    static bool isInstalled() noexcept;

    ~X11ErrorFilter() override;

private:
    // Xlib's types stay in the source file: its macros clash with the framework's names.
    X11ErrorFilter (void* library, void* setWireToError, void* display);

    void* const library;          // Xlib, held open while the filter is installed
    void* const setWireToError;   // Xlib's XESetWireToError
    void* const display;          // the framework's connection

    static X11ErrorFilter* instance;

    JUCE_DECLARE_NON_COPYABLE (X11ErrorFilter)
};
