/*
 * Turns mouse input on one curve node into flags and change messages. A popup-menu press offers
 * removal through removeRequested, a left press starts a constrained drag, and a release sets
 * released. Every press, drag step and release broadcasts; the listener reads and clears the
 * flags.
 */
#include "DraggableNode.h"
#include "editor/UserPrompts.h"

DraggableNode::DraggableNode() = default;
DraggableNode::~DraggableNode() = default;

void DraggableNode::mouseDown (const juce::MouseEvent& e)
{
    dragging = false;

    if (e.mods.isPopupMenu())
    {
        juce::PopupMenu menu;
        menu.addItem (removeNodeItemId, "Remove Node");

        // The menu answers later, so the node may be gone by then; the safe pointer turns that
        // case into a no-op.
        juce::Component::SafePointer<DraggableNode> self (this);
        UserPrompts::showMenu (menu, *this, [self] (int result)
        {
            if (self == nullptr || result != removeNodeItemId)
                return;

            self->removeRequested = true;
            self->sendChangeMessage();
        }, e.getPosition());
    }
    else if (e.mods.isLeftButtonDown())
    {
        dragger.startDraggingComponent (this, e);
        dragging = true;
    }

    sendChangeMessage();
}

void DraggableNode::mouseDrag (const juce::MouseEvent& e)
{
    // Only a drag that began with the left button moves the node: the dragger
    // knows the grab point of no other press.
    if (! dragging)
        return;

    dragger.dragComponent (this, e, &constrainer);
    sendChangeMessage();
}

void DraggableNode::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    released = true;
    sendChangeMessage();
}

void DraggableNode::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white);
    g.fillEllipse (getLocalBounds().toFloat());
}
