#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "NodeConstrainer.h"

/** One node of a drawn curve: a small white dot the user drags with the left
    button, or removes through its own menu ("Remove Node").

    The node only raises flags and tells its editor (DrawableEnvelope) through
    its change message after every press, drag step and release; the editor
    decides what a removal request or a release means for the curve.
*/
class DraggableNode  : public juce::Component,
                       public juce::ChangeBroadcaster
{
public:
    DraggableNode();
    ~DraggableNode() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void moved() override {}

    static constexpr int removeNodeItemId = 1;

    bool removeRequested = false;
    bool released = false;
    juce::ComponentDragger dragger;
    NodeConstrainer constrainer;
    int index = 0;

private:
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DraggableNode)
};
