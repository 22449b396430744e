/*
 * Lets a right click open a menu that maps or unmaps this slider's macro through the processor's
 * macro learn, instead of moving the slider. Every other press goes to the ordinary slider
 * handling.
 */
#include "MacroSlider.h"
#include "UserPrompts.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

MacroSlider::MacroSlider (Zelvanto3AudioProcessor& p, int index)
    : processor (p), macroIndex (index)
{
}

void MacroSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
    {
        juce::Slider::mouseDown (e);
        return;
    }

    juce::PopupMenu menu;
    // A negative mapping means the macro has no target yet, so only "Map" is offered.
    if (processor.getMacroLearn().getMapping (macroIndex) < 0)
        menu.addItem (mapItemId, "Map");
    else
        menu.addItem (unmapItemId, "Unmap");

    UserPrompts::showMenu (menu, *this, [this] (int result)
    {
        // Dismissing the menu yields neither id, so nothing is requested.
        if (result == mapItemId)
            processor.getMacroLearn().requestMap (macroIndex);
        else if (result == unmapItemId)
            processor.getMacroLearn().requestUnmap (macroIndex);
    });
}
