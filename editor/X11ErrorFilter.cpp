// Compiled on its own (not in a unity batch) with the framework's X11
// declarations, whose macros must reach no other file.
#include "X11ErrorFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <X11/Xproto.h>
#include <array>
#include <dlfcn.h>

namespace
{
    using WireToError = Bool (*) (Display*, XErrorEvent*, xError*);
    using SetWireToError = WireToError (*) (Display*, int, WireToError);

    // Xlib keeps one conversion per error code (0 is no error) and reports an
    // error only when the conversion returns True.
    constexpr int firstErrorCode = 1, lastErrorCode = 255;

    Bool dropError (Display*, XErrorEvent*, xError*)
    {
        return False;
    }

    // What each error code had before: put back at removal. Message thread only.
    std::array<WireToError, lastErrorCode + 1> previous {};

    ::Display* frameworkDisplay()
    {
        if (auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating())
            return windowSystem->getDisplay();

        return nullptr;
    }
}

X11ErrorFilter* X11ErrorFilter::instance = nullptr;

X11ErrorFilter::X11ErrorFilter (void* xlib, void* setter, void* connection)
    : library (xlib), setWireToError (setter), display (connection)
{
    const auto set = reinterpret_cast<SetWireToError> (setWireToError);
    for (int code = firstErrorCode; code <= lastErrorCode; ++code)
        previous[(size_t) code] = set (static_cast<::Display*> (display), code, dropError);
}

X11ErrorFilter::~X11ErrorFilter()
{
    // Normally the framework's connection is still open here: it is closed by
    // the window system, which the framework deletes after this (it was made
    // before it). Had it gone already, its table went with it.
    if (frameworkDisplay() == display)
    {
        const auto set = reinterpret_cast<SetWireToError> (setWireToError);
        auto* connection = static_cast<::Display*> (display);

        for (int code = firstErrorCode; code <= lastErrorCode; ++code)
        {
            // Null gives Xlib's own conversion back. One that something else
            // installed over ours since stays.
            const auto current = set (connection, code, previous[(size_t) code]);
            if (current != dropError)
                set (connection, code, current);
        }
    }

    previous = {};
    instance = nullptr;
    dlclose (library);
}

void X11ErrorFilter::install()
{
    // The window opens the framework's connection when it first shows, if
    // nothing did before (an LV2 host's window may be the first): opened here.
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();

    if (instance != nullptr)
    {
        if (instance->display == display)
            return;

        delete instance;   // a connection that is no longer the framework's
    }

    if (display == nullptr)
        return;

    // The framework loads Xlib itself when it starts; this takes the same copy.
    auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return;

    auto* setter = dlsym (library, "XESetWireToError");
    if (setter == nullptr)
    {
        dlclose (library);
        return;
    }

    // Made after the window system, so the framework's shutdown deletes it first.
    instance = new X11ErrorFilter (library, setter, display);
}

bool X11ErrorFilter::isInstalled() noexcept
{
    return instance != nullptr;
}
