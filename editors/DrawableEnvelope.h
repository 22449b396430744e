#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "CurveEntry.h"
#include "DraggableNode.h"
#include "core/platform/Notifications.h"
#include "editor/WindowTextEditor.h"

/** The panel in which a probability curve is drawn.

    The curve runs through the centres of its nodes (DraggableNode), flat from
    the left edge to the first node and from the last node to the right edge,
    straight between neighbours. The context menu adds a node where it was
    opened; a node's own menu removes it (never the last one); dragging the
    background shifts the whole curve sideways, no further than to put the
    first node's centre on the left edge or the last one's on the right edge.

    `points` is the curve as stored: one (x, y) per node, in node order,
    normalised by the width and height (y from the top). Every finished edit
    sends this object's change message, from which the owner (EnvelopeWrapper)
    writes the curve into the state; the owner hands restored points back
    through replacePoints(), after which the nodes are rebuilt asynchronously.

    The context menu also saves the curve as a curve file (CurveFiles) through
    the save window, and loads one from the "Load Curve" submenu, which lists
    the user's and the factory's curve files as they were when the editor was
    built or last saved a curve.

    Message thread only.
*/
class DrawableEnvelope  : public juce::Component,
                          public juce::ChangeListener,
                          public juce::ChangeBroadcaster,
                          public juce::AsyncUpdater
{
public:
    using CurvePoint = juce::Point<double>;

    /** `notifications`: the instance's messages for the user, where a failed save is reported. */
    explicit DrawableEnvelope (Notifications& notifications);
    ~DrawableEnvelope() override;

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void handleAsyncUpdate() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Replaces the curve; the nodes follow on the next asynchronous update. */
    void replacePoints (const juce::Array<CurvePoint>& newPoints);

    const juce::Array<CurvePoint>& getPoints() const noexcept   { return points; }
    const juce::Path& getCurvePath() const noexcept              { return curvePath; }
    int getNumNodes() const noexcept                             { return nodes.size(); }
    DraggableNode* getNode (int i) const noexcept                { return nodes[i]; }

    /** Adds a node centred on (cx, cy), as "Add Node" does at a click there. */
    void addNodeAt (juce::Point<int> centre);

    static constexpr int nodeSize = 10;
    static constexpr int addNodeItemId = 1;
    static constexpr int saveCurveItemId = 4;

    //==============================================================================
    /** Covers the editor while the user names a curve to save. */
    class SaveWindow  : public juce::Component,
                        public juce::Button::Listener
    {
    public:
        explicit SaveWindow (DrawableEnvelope& owner);
        ~SaveWindow() override;

        void visibilityChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void buttonClicked (juce::Button*) override;

        WindowTextEditor nameEditor;
        juce::TextButton saveButton { "Save" };
        juce::TextButton cancelButton { "Cancel" };

    private:
        void save();

        DrawableEnvelope& owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SaveWindow)
    };

    /** Lists the curve files again (after a save, and when the editor is built). */
    void refreshCurveList();

    /** Replaces the curve by the file of the "Load Curve" item with this id. */
    void loadCurve (int menuId);

    const juce::Array<CurveEntry>& getCurveList() const noexcept   { return curveList; }
    SaveWindow& getSaveWindow() noexcept                           { return saveWindow; }
    const juce::File& getUserCurveFolder() const noexcept          { return userCurveFolder; }
    const juce::File& getFactoryCurveFolder() const noexcept       { return factoryCurveFolder; }

    /** A blocking note to the user (missing curve, unusable name), over this editor. */
    void showNote (const juce::String& title, const juce::String& message);

private:
    void recomputePoints();
    void rebuildCurvePath();
    void linkNeighbourNodes();
    void updateNodeLimits();
    void rebuildPointsFromNodes();
    void moveAllNodesBy (int dx);
    DraggableNode& makeNode();
    void showContextMenu (juce::Point<int> position);
    void layOutChildren();

    juce::OwnedArray<DraggableNode> nodes;
    juce::Array<CurvePoint> points;
    juce::Path curvePath;
    juce::Path fillPath;
    int lastMouseX = 0;
    bool draggingCurve = false;
    juce::OwnedArray<DraggableNode> retiredNodes;
    juce::File userCurveFolder;
    juce::File factoryCurveFolder;
    juce::Array<CurveEntry> curveList;
    Notifications& notifications;
    SaveWindow saveWindow { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawableEnvelope)
};
