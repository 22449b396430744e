/*
 * Fills its whole bounds with its colour and lets clicks through.
 */
#include "FollowerLine.h"

FollowerLine::FollowerLine()
{
    setInterceptsMouseClicks (false, false);
}

void FollowerLine::paint (juce::Graphics& g)
{
    g.fillAll (colour);
}
