// Compiled on its own (not in a unity batch) with the framework's X11
// declarations, whose macros must reach no other file.
#include "X11ClickFocus.h"

#include <algorithm>
#include <vector>

namespace
{
    using SetInputFocus = decltype (juce::X11Symbols::xSetInputFocus);

    // Message thread only.
    std::vector<juce::Component*> clickFocusWindows;
    SetInputFocus frameworkSetInputFocus = nullptr;   // the table's entry before ours

    /** The X focus that the framework took for a mouse press in one of the windows. */
    struct TakenFocus
    {
        ::Window taker = 0;      // the window's own X window
        ::Window previous = 0;   // where the focus was
    };
    TakenFocus taken;

    // The framework's own X connection, as its last focus request named it:
    // a request of ours on it reaches the server after the framework's.
    ::Display* frameworkDisplay = nullptr;

    ::Window nativeWindowOf (juce::Component& component)
    {
        if (auto* peer = component.getPeer())
            return (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();

        return 0;
    }

    void setInputFocusNotingWhereItWas (::Display* display, ::Window target, int revertTo, ::Time time)
    {
        frameworkDisplay = display;

        // The framework marks the button before it takes the focus for a press.
        if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
            && std::any_of (clickFocusWindows.begin(), clickFocusWindows.end(),
                            [target] (juce::Component* w) { return nativeWindowOf (*w) == target; }))
        {
            ::Window focus = 0;
            int focusRevertTo = 0;
            juce::X11Symbols::getInstance()->xGetInputFocus (display, &focus, &focusRevertTo);

            if (focus != None && focus != PointerRoot && focus != target)
                taken = { target, focus };
        }

        frameworkSetInputFocus (display, target, revertTo, time);
    }
}

X11ClickFocus::X11ClickFocus (juce::Component& windowToWatch)
    : window (windowToWatch)
{
    // The framework fills its table when its window system starts: made first.
    juce::XWindowSystem::getInstance();
    auto* symbols = juce::X11Symbols::getInstance();

    if (clickFocusWindows.empty())
    {
        frameworkSetInputFocus = symbols->xSetInputFocus;
        symbols->xSetInputFocus = setInputFocusNotingWhereItWas;
    }

    clickFocusWindows.push_back (&window);
}

X11ClickFocus::~X11ClickFocus()
{
    clickFocusWindows.erase (std::remove (clickFocusWindows.begin(), clickFocusWindows.end(), &window),
                             clickFocusWindows.end());

    if (nativeWindowOf (window) == taken.taker)
        taken = {};

    if (clickFocusWindows.empty())
    {
        if (auto* symbols = juce::X11Symbols::getInstanceWithoutCreating())
            if (symbols->xSetInputFocus == setInputFocusNotingWhereItWas)
                symbols->xSetInputFocus = frameworkSetInputFocus;

        frameworkSetInputFocus = nullptr;
        frameworkDisplay = nullptr;
        taken = {};
    }
}

void X11ClickFocus::pressHandled()
{
    const auto press = taken;
    if (press.taker == 0 || press.taker != nativeWindowOf (window))
        return;

    taken = {};
    giveBackUnlessTyping (window, press.previous);
}

unsigned long X11ClickFocus::focusElsewhere (juce::Component& windowToAsk)
{
    const auto own = nativeWindowOf (*windowToAsk.getTopLevelComponent());
    auto* display = frameworkDisplay;
    if (own == 0 || display == nullptr)
        return 0;

    ::Window focus = 0;
    int focusRevertTo = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (display, &focus, &focusRevertTo);

    return focus != None && focus != PointerRoot && focus != own ? (unsigned long) focus : 0;
}

void X11ClickFocus::giveBackUnlessTyping (juce::Component& windowToAsk, unsigned long previous)
{
    auto* top = windowToAsk.getTopLevelComponent();
    const auto own = nativeWindowOf (*top);
    auto* display = frameworkDisplay;
    if (previous == 0 || own == 0 || display == nullptr || frameworkSetInputFocus == nullptr)
        return;

    // Typing into a field of the window needs the focus.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (dynamic_cast<juce::TextEditor*> (focused) != nullptr && (focused == top || top->isParentOf (focused)))
        return;

    // Only a focus the window still holds: a menu or a message box opened
    // meanwhile (by the press, say) keeps its own.
    ::Window focus = 0;
    int focusRevertTo = 0;
    juce::X11Symbols::getInstance()->xGetInputFocus (display, &focus, &focusRevertTo);
    if (focus != own)
        return;

    // A window that went meanwhile gives an error on the framework's
    // connection, which X11ErrorFilter drops; the focus then stays.
    frameworkSetInputFocus (display, (::Window) previous, RevertToParent, CurrentTime);
}
