/*
 * Shows the combo box's menu through UserPrompts instead of its own popup. The menu is laid out in
 * numColumns columns at least as wide as the box, with the selected item ticked and kept in view.
 */
#include "KeyCombo.h"
#include "UserPrompts.h"

KeyCombo::KeyCombo()  : juce::ComboBox (juce::String()) {}

void KeyCombo::showPopup()
{
    auto& menu = *getRootMenu();

    bool hasItems = false;
    // A menu holding only separators counts as empty and gets a disabled "Empty" item instead.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        hasItems = hasItems || ! it.getItem().isSeparator;

    if (hasItems)
    {
        const auto selected = getSelectedId();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            auto& item = it.getItem();
            // Items with id 0 are left as they are; every other item is ticked only when its id is
            // the selected one.
            if (item.itemID != 0)
                item.isTicked = item.itemID == selected;
        }
    }
    else
    {
        menu.addItem (1, "Empty", false, false);
    }

    const auto options = juce::PopupMenu::Options().withTargetComponent (this)
                                                   .withItemThatMustBeVisible (getSelectedId())
                                                   .withMinimumWidth (getWidth())
                                                   .withMinimumNumColumns (numColumns)
                                                   .withMaximumNumColumns (numColumns)
                                                   .withStandardItemHeight (0);

    // The answer arrives later. The safe pointer is null by then if the box was deleted, and
    // keyMenuFinished does nothing.
    juce::Component::SafePointer<KeyCombo> self (this);
    UserPrompts::showMenu (menu, *this, options, [self] (int result) { keyMenuFinished (result, self.getComponent()); });
}

void KeyCombo::keyMenuFinished (int result, KeyCombo* combo)
{
    if (combo == nullptr)
        return;

    combo->hidePopup();
    if (result != 0)
        combo->setSelectedId (result, juce::sendNotificationAsync);
}
