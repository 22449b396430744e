#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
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

    /** With `keepMenusOpen`, a menu stays open (as a user who has not chosen
        yet leaves it) until `dismissMenus` closes it with 0. */
    void openMenu (const juce::PopupMenu& menu, std::function<void (int)> deliver) override
    {
        if (! keepMenusOpen)
        {
            UserPrompts::Responder::openMenu (menu, std::move (deliver));
            return;
        }

        menus.push_back (itemsOf (menu));
        openMenus.push_back (std::move (deliver));
    }

    void dismissMenus() override
    {
        auto closing = std::move (openMenus);
        openMenus.clear();

        for (auto& deliver : closing)
            deliver (0);
    }

    int answerMessageBox (const juce::MessageBoxOptions& box) override
    {
        if (whileBoxShows != nullptr)
            whileBoxShows (box);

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

    /** Runs while a box is up, before it is answered: what happens meanwhile
        (its window takes the keyboard focus and lets it go with it). */
    std::function<void (const juce::MessageBoxOptions&)> whileBoxShows;

    int menuAnswer = 0;             // what every menu is answered with; 0 dismisses
    bool keepMenusOpen = false;
    std::vector<std::function<void (int)>> openMenus;   // menus shown and not yet answered
    juce::File folderAnswer;        // juce::File() cancels

    std::vector<std::vector<Item>> menus;
    std::vector<Box> boxes;
    juce::StringArray folderTitles;
    std::vector<juce::File> folderStarts;

private:
    UserPrompts::ScopedResponder scope;
};
