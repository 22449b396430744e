#pragma once

#include <juce_graphics/juce_graphics.h>

/** The window's colours, written out as the pixel checks expect them. */
namespace Palette
{
    inline const juce::Colour white (0xffffffff), background (0xff1d1d1d), panel (0xff252525), topBar (0xff292929),
                              mid (0xff363636), unlit (0xff383838), green (0xff1fdd00),
                              toastGreen (0xff2bbc6a),
                              messageBox (0xff263238);
}
