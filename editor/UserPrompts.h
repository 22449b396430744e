#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>
#include <optional>

/** Every question the window puts to the user goes through here: popup menus,
    message boxes and the folder chooser.

    All of them are asynchronous, as a plug-in inside a host must not run modal
    loops of its own: the answer comes back later on the message thread. A menu's
    answer is dropped when its target component is gone by then; 0 means the
    menu was dismissed.

    Each comes out in the style of the window of the component it is asked for
    (the look-and-feel of its top-level component), never in the process's
    default look-and-feel, which the window leaves alone.

    Tests install a Responder, which answers at once instead of showing anything,
    so they choose a menu item, close a message box or pick a folder without a
    modal loop and see what was asked.
*/
class UserPrompts
{
public:
    class Responder
    {
    public:
        virtual ~Responder() = default;

        /** The id of the item chosen in `menu`, or 0 to dismiss it. */
        virtual int answerMenu (const juce::PopupMenu& menu) = 0;

        /** Opens `menu`; `deliver` takes the answer, now or later. By default the
            answer is `answerMenu`'s, at once; a responder that keeps the menu open
            answers later, or 0 when `dismissMenus` closes it. */
        virtual void openMenu (const juce::PopupMenu& menu, std::function<void (int)> deliver)
        {
            deliver (answerMenu (menu));
        }

        /** Every menu still open is closed, answering 0. */
        virtual void dismissMenus() {}

        /** The index of the button pressed in the box (0 = the first button). */
        virtual int answerMessageBox (const juce::MessageBoxOptions& box) = 0;

        /** The folder chosen, or juce::File() for a cancel. */
        virtual juce::File answerFolder (const juce::String& title, const juce::File& startFolder) = 0;
    };

    /** Shows `menu` at `target`; `onResult` runs unless `target` is gone by then.
        With `pointInTarget`, the menu opens at that point of `target` (a context
        menu at the click) instead of beside the whole component. */
    static void showMenu (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> onResult,
                          std::optional<juce::Point<int>> pointInTarget = std::nullopt);

    /** The same with the menu's own options (columns, width, position; without a
        target component it opens at the mouse). `owner` is the component whose
        going drops the answer. */
    static void showMenu (const juce::PopupMenu& menu, juce::Component& owner,
                          const juce::PopupMenu::Options& options, std::function<void (int)> onResult);

    /** Closes every menu still open; each answers 0. */
    static void dismissMenus();

    /** Shows a message box for `owner`, over its window unless the box names
        another component; `onResult`, when given, gets the index of the button
        pressed. The box is drawn inside that component's window
        (WindowMessageBox), which keeps the keys; only a window that is not on
        the screen gets a box of its own. */
    static void showMessageBox (const juce::MessageBoxOptions& box, juce::Component& owner,
                                std::function<void (int)> onResult = nullptr);

    /** Asks for a folder for `owner`, whose window holds the dialog when the
        framework draws it itself. `chooser` keeps the dialog alive while it is
        open: the caller owns it and must outlive it. `onResult` gets the folder,
        or juce::File() when the user cancelled. */
    static void chooseFolder (std::unique_ptr<juce::FileChooser>& chooser, juce::Component& owner,
                              const juce::String& title, const juce::File& startFolder,
                              std::function<void (const juce::File&)> onResult);

    /** Installs a responder for the life of the object (tests). */
    class ScopedResponder
    {
    public:
        explicit ScopedResponder (Responder& responder);
        ~ScopedResponder();

    private:
        Responder* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedResponder)
    };

private:
    static Responder*& currentResponder();
};
