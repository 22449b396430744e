#include "UserPrompts.h"
#include "WindowMessageBox.h"

UserPrompts::Responder*& UserPrompts::currentResponder()
{
    // Message thread only, as every prompt is.
    static Responder* responder = nullptr;
    return responder;
}

void UserPrompts::showMenu (const juce::PopupMenu& menu, juce::Component& target, std::function<void (int)> onResult,
                            std::optional<juce::Point<int>> pointInTarget)
{
    auto options = juce::PopupMenu::Options().withTargetComponent (&target);
    if (pointInTarget.has_value())
        options = options.withTargetScreenArea (target.localAreaToGlobal (juce::Rectangle<int> (pointInTarget->x, pointInTarget->y, 1, 1)));

    showMenu (menu, target, options, std::move (onResult));
}

void UserPrompts::showMenu (const juce::PopupMenu& menu, juce::Component& target,
                            const juce::PopupMenu::Options& options, std::function<void (int)> onResult)
{
    juce::Component::SafePointer<juce::Component> safeTarget (&target);
    auto deliver = [safeTarget, onResult = std::move (onResult)] (int result)
    {
        if (safeTarget != nullptr && onResult != nullptr)
            onResult (result);
    };

    if (auto* responder = currentResponder())
    {
        responder->openMenu (menu, std::move (deliver));
        return;
    }

    // Showing a menu hands its items over; the caller's stays as it was. The
    // menu window is one of its own, which would otherwise draw with the
    // process's default look-and-feel; its submenus take the menu's.
    auto shown = menu;
    shown.setLookAndFeel (&target.getTopLevelComponent()->getLookAndFeel());
    shown.showMenuAsync (options, std::move (deliver));
}

void UserPrompts::dismissMenus()
{
    if (auto* responder = currentResponder())
        responder->dismissMenus();

    juce::PopupMenu::dismissAllActiveMenus();
}

void UserPrompts::showMessageBox (const juce::MessageBoxOptions& options, juce::Component& owner,
                                  std::function<void (int)> onResult)
{
    // The box is made by the look-and-feel of the component it is associated
    // with, and placed over it: the owner's window.
    const auto box = options.getAssociatedComponent() != nullptr ? options
                                                                  : options.withAssociatedComponent (owner.getTopLevelComponent());

    if (auto* responder = currentResponder())
    {
        const auto answer = responder->answerMessageBox (box);
        if (onResult != nullptr)
            onResult (answer);
        return;
    }

    auto deliver = [onResult = std::move (onResult), numButtons = box.getNumButtons()] (int result)
    {
        // The framework counts the buttons from 1 and gives the last one 0.
        if (onResult != nullptr)
            onResult (result == 0 ? numButtons - 1 : result - 1);
    };

    // Inside the window, so the keys stay with it (WindowMessageBox); a window
    // not on the screen has nothing to draw it in.
    auto* window = box.getAssociatedComponent()->getTopLevelComponent();
    if (window->isOnDesktop() && window->isShowing())
        WindowMessageBox::show (box, *window, std::move (deliver));
    else
        juce::AlertWindow::showAsync (box, std::move (deliver));
}

void UserPrompts::chooseFolder (std::unique_ptr<juce::FileChooser>& chooser, juce::Component& owner,
                                const juce::String& title, const juce::File& startFolder,
                                std::function<void (const juce::File&)> onResult)
{
    if (auto* responder = currentResponder())
    {
        onResult (responder->answerFolder (title, startFolder));
        return;
    }

    // A dialog the framework draws itself (where the system has none) lies in
    // the owner's window and so takes its style; a system dialog is unaffected.
    chooser = std::make_unique<juce::FileChooser> (title, startFolder, juce::String(), true, false,
                                                   owner.getTopLevelComponent());
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                          [onResult = std::move (onResult)] (const juce::FileChooser& fc)
                          {
                              onResult (fc.getResult());
                          });
}

UserPrompts::ScopedResponder::ScopedResponder (Responder& responder)
    : previous (currentResponder())
{
    currentResponder() = &responder;
}

UserPrompts::ScopedResponder::~ScopedResponder()
{
    currentResponder() = previous;
}
