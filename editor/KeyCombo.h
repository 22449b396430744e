#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The song-key combo box: its 34 keys open in two columns, the selected key
    ticked and kept in view. The menu goes through UserPrompts. */
class KeyCombo  : public juce::ComboBox
{
public:
    KeyCombo();

    void showPopup() override;

    /** Where the menu's answer lands: ends the popup state and selects the
        chosen id (0, a dismissal, selects nothing). */
    static void keyMenuFinished (int result, KeyCombo* combo);

    static constexpr int numColumns = 2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyCombo)
};
