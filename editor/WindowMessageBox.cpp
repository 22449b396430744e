#include "WindowMessageBox.h"
#include "X11ClickFocus.h"

void WindowMessageBox::show (const juce::MessageBoxOptions& options, juce::Component& window,
                             std::function<void (int)> onResult)
{
    auto* associated = options.getAssociatedComponent() != nullptr ? options.getAssociatedComponent() : &window;

    // Made as the framework makes its own, which puts it on the desktop: taken
    // off again before it shows, and into the window.
    std::unique_ptr<juce::AlertWindow> box (associated->getLookAndFeel().createAlertWindow (
        options.getTitle(), options.getMessage(), options.getButtonText (0), options.getButtonText (1),
        options.getButtonText (2), options.getIconType(), options.getNumButtons(), associated));
    jassert (box != nullptr);

    box->removeFromDesktop();
    box->setAlwaysOnTop (true);   // above the window's other children, also ones brought forward later
    window.addChildComponent (*box);

    // It laid itself out for the screen: again for the window, which also
    // centres it over the component it is associated with.
    box->sendLookAndFeelChange();

    auto* callback = new WindowMessageBox (*box, window, std::move (onResult));
    box.release()->enterModalState (true, callback, true);
}

WindowMessageBox::WindowMessageBox (juce::AlertWindow& boxToWatch, juce::Component& windowToWatch,
                                    std::function<void (int)> onResultToCall)
    : box (&boxToWatch),
      window (&windowToWatch),
      focusBefore (X11ClickFocus::focusElsewhere (windowToWatch)),
      onResult (std::move (onResultToCall))
{
    window->addComponentListener (this);
}

WindowMessageBox::~WindowMessageBox()
{
    if (window != nullptr)
        window->removeComponentListener (this);
}

void WindowMessageBox::modalStateFinished (int result)
{
    if (onResult != nullptr)
        onResult (result);

    // The framework deletes the box after this unless its window went first;
    // deleted here, it goes either way.
    box.deleteAndZero();

    if (window != nullptr)
        X11ClickFocus::giveBackUnlessTyping (*window, focusBefore);
}

void WindowMessageBox::componentBeingDeleted (juce::Component&)
{
    // The window leaves its children; the box, once closed, would be nobody's.
    box.deleteAndZero();
}
