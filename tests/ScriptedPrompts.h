#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

#include "editor/UserPrompts.h"

/** Answers the window's menus, message boxes and folder choosers at once, as a
    test scripts them, and keeps what was asked. While it lives it replaces the
    real prompts. */
class ScriptedPrompts  : public UserPrompts::Responder
{
public:
    ScriptedPrompts()  : scope (*this) {}

    /** One item of a menu as the user sees it. */
    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };

    /** A box as shown. */
    struct Box
    {
        juce::String title, message;
        juce::StringArray buttons;
    };

    static std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back ({ item.itemID, item.text, item.isEnabled, item.isTicked });
        }
        return items;
    }

    int answerMenu (const juce::PopupMenu& menu) override
    {
        menus.push_back (itemsOf (menu));
        return menuAnswer;
    }

    int answerMessageBox (const juce::MessageBoxOptions& box) override
    {
        juce::StringArray buttons;
        for (int i = 0; i < box.getNumButtons(); ++i)
            buttons.add (box.getButtonText (i));
        boxes.push_back ({ box.getTitle(), box.getMessage(), buttons });
        return 0;
    }

    juce::File answerFolder (const juce::String& title, const juce::File& startFolder) override
    {
        folderTitles.add (title);
        folderStarts.push_back (startFolder);
        return folderAnswer;
    }

    int menuAnswer = 0;             // what every menu is answered with; 0 dismisses
    juce::File folderAnswer;        // juce::File() cancels

    std::vector<std::vector<Item>> menus;
    std::vector<Box> boxes;
    juce::StringArray folderTitles;
    std::vector<juce::File> folderStarts;

private:
    UserPrompts::ScopedResponder scope;
};
