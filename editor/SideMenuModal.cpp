#include "SideMenuModal.h"
#include "core/Zelvanto3AudioProcessor.h"

SideMenuModal::SideMenuModal (Zelvanto3AudioProcessor& p, juce::Button* button)
    : processor (p), sideMenuButton (button)
{
}

SideMenuModal::~SideMenuModal() = default;
