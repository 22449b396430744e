#include "SavePresetModal.h"
#include "core/Zelvanto3AudioProcessor.h"

SavePresetModal::SavePresetModal (Zelvanto3AudioProcessor& p)
    : processor (p)
{
}

SavePresetModal::~SavePresetModal() = default;
