/*
 * Draws an editable curve as a row of child nodes whose centres, divided by the panel's width and
 * height, make up `points`. Stored points become node bounds in resized(). Node edits and
 * background drags go the other way: they rebuild points, neighbour limits and the drawn path from
 * the nodes. A change message goes to the owner only for finished edits: a release, a removal, an
 * added node, a loaded curve or a background drag step. The nested save window and the curve list
 * read and write curve files in the user and factory folders.
 */
#include "DrawableEnvelope.h"
#include "CurveFiles.h"
#include "core/platform/DataFolders.h"
#include "editor/UserPrompts.h"
#include "editor/ZV3DigitalLookAndFeel.h"

#include <cmath>

namespace
{
    // With nodeSize 10 this is 5, so a node whose top-left x is -5 has its centre on the left
    // edge.
    constexpr int half = DrawableEnvelope::nodeSize / 2;

    /** A coordinate of a point turned into whole pixels; points come from
        outside, so far-off values are held to a range an int can take. */
    int toPixels (double value)
    {
        return std::isnan (value) ? 0 : (int) juce::jlimit (-1.0e6, 1.0e6, value);
    }
}

DrawableEnvelope::DrawableEnvelope (Notifications& instanceNotifications)
    : userCurveFolder (DataFolders::getUserCurveFolder()),
      factoryCurveFolder (DataFolders::getFactoryCurveFolder()),
      notifications (instanceNotifications)
{
    // Added hidden; the "Save Curve" menu item is what shows it, and being always on top keeps it
    // over the nodes.
    addChildComponent (saveWindow);
    saveWindow.setAlwaysOnTop (true);
    refreshCurveList();
}

DrawableEnvelope::~DrawableEnvelope()
{
    // Drops a rebuild still queued by replacePoints, so it cannot run on a half-destroyed editor.
    cancelPendingUpdate();
}

//==============================================================================
void DrawableEnvelope::replacePoints (const juce::Array<CurvePoint>& newPoints)
{
    points = newPoints;
    // Nodes are not touched here; several calls before the message loop runs collapse into one
    // rebuild.
    triggerAsyncUpdate();
}

DraggableNode& DrawableEnvelope::makeNode()
{
    // The node is not yet in `nodes`; the caller must put it there, since that owned array is what
    // deletes it.
    auto* node = new DraggableNode();
    addAndMakeVisible (node);
    node->addChangeListener (this);
    return *node;
}

void DrawableEnvelope::handleAsyncUpdate()
{
    // Deleting the old nodes also deletes their child components; new nodes start with empty
    // bounds until resized() places them.
    nodes.clear();
    retiredNodes.clear();

    for (int i = 0; i < points.size(); ++i)
        nodes.add (&makeNode());

    resized();
}

void DrawableEnvelope::resized()
{
    const auto w = getWidth(), h = getHeight();

    // Points are only mapped onto nodes when each point has a node and there is an area. For
    // example, with w = 200 and p.x = 0.25 the node's left edge is 50 - 5 = 45.
    if (nodes.size() == points.size() && w > 0 && h > 0)
    {
        for (int i = 0; i < nodes.size(); ++i)
        {
            const auto& p = points.getReference (i);
            nodes[i]->setBounds (toPixels (w * p.x - nodeSize * 0.5), toPixels (h * p.y - nodeSize * 0.5),
                                 nodeSize, nodeSize);
        }
    }

    // Reads the points back from the placed nodes, so they are rounded to whole pixels; with no
    // area they stay unchanged.
    recomputePoints();
    rebuildCurvePath();
    layOutChildren();
}

//==============================================================================
void DrawableEnvelope::rebuildPointsFromNodes()
{
    const auto w = getWidth(), h = getHeight();

    // Without an area there is nothing to measure the nodes against; the points
    // stay as they were until the editor is laid out.
    if (w <= 0 || h <= 0)
        return;

    points.clearQuick();
    for (auto* node : nodes)
        points.add ({ (node->getX() + nodeSize * 0.5) / w, (node->getY() + nodeSize * 0.5) / h });
}

void DrawableEnvelope::linkNeighbourNodes()
{
    for (int i = 0; i < nodes.size(); ++i)
    {
        // The index is what changeListenerCallback uses to find a node in `nodes` when it asks to
        // be removed.
        nodes[i]->index = i;
        nodes[i]->repaint();
    }
}

void DrawableEnvelope::updateNodeLimits()
{
    const auto w = getWidth(), h = getHeight();
    const auto n = nodes.size();

    for (int i = 0; i < n; ++i)
    {
        // Each node may move only between its neighbours' left edges, which keeps the nodes
        // ordered by x. The ends stop where the centre reaches an edge: with w = 200 that is -5
        // for the first node and 195 for the last.
        const auto minX = i == 0 ? -half : nodes[i - 1]->getX();
        const auto maxX = i == n - 1 ? w - half : nodes[i + 1]->getX();
        nodes[i]->constrainer.setLimits (minX, maxX, -half, h - half);
    }
}

void DrawableEnvelope::recomputePoints()
{
    // Indices and limits come first so the points are read from nodes that are already numbered
    // and bounded.
    linkNeighbourNodes();
    updateNodeLimits();
    rebuildPointsFromNodes();
}

void DrawableEnvelope::rebuildCurvePath()
{
    curvePath.clear();

    if (! nodes.isEmpty())
    {
        const auto centreOf = [] (const DraggableNode& node)
        {
            return juce::Point<float> ((float) (node.getX() + half), (float) (node.getY() + half));
        };

        // The curve runs flat from the left edge at the first node's height and, at the end, flat
        // to the right edge at the last node's height.
        curvePath.startNewSubPath (0.0f, centreOf (*nodes.getFirst()).y);
        curvePath.lineTo (centreOf (*nodes.getFirst()));

        for (auto* node : nodes)
            curvePath.lineTo (centreOf (*node));

        curvePath.lineTo ((float) getWidth(), centreOf (*nodes.getLast()).y);
    }

    repaint();
}

//==============================================================================
void DrawableEnvelope::addNodeAt (juce::Point<int> centre)
{
    // The new node goes before the first node whose left edge lies right of the click, keeping the
    // order by x. With nodes at x 20 and 80 and a click at 50, insertAt is 1.
    int insertAt = nodes.size();
    for (int i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i]->getX() > centre.x)
        {
            insertAt = i;
            break;
        }
    }

    auto& node = makeNode();
    nodes.insert (insertAt, &node);
    node.setBounds (centre.x - half, centre.y - half, nodeSize, nodeSize);

    rebuildPointsFromNodes();
    updateNodeLimits();
    linkNeighbourNodes();
    // Change messages are delivered later on the message thread, so the path rebuilt just after is
    // already in place when the owner samples it.
    sendChangeMessage();
    rebuildCurvePath();
}

void DrawableEnvelope::moveAllNodesBy (int dx)
{
    // Only x changes; mouseDrag keeps the result within the edges.
    for (auto* node : nodes)
        node->setTopLeftPosition (node->getX() + dx, node->getY());
}

void DrawableEnvelope::showContextMenu (juce::Point<int> position)
{
    juce::PopupMenu curves;
    for (const auto& entry : curveList)
        curves.addItem (entry.id, entry.fileName.upToFirstOccurrenceOf (CurveFiles::extension, false, false));

    juce::PopupMenu menu;
    menu.addItem (addNodeItemId, "Add Node");
    menu.addItem (saveCurveItemId, "Save Curve");
    menu.addSubMenu ("Load Curve", curves);

    UserPrompts::showMenu (menu, *this, [this, position] (int result)
    {
        // A dismissed menu gives 0, which matches no branch.
        if (result == addNodeItemId)
            addNodeAt (position);
        else if (result == saveCurveItemId)
            saveWindow.setVisible (true);
        else if (result >= CurveFiles::firstUserId)
            loadCurve (result);
    }, position);
}

void DrawableEnvelope::layOutChildren()
{
    // The save window covers the whole editor while it is shown.
    saveWindow.setBounds (getLocalBounds());
}

//==============================================================================
void DrawableEnvelope::refreshCurveList()
{
    curveList = CurveFiles::listCurves (userCurveFolder, factoryCurveFolder);
}

void DrawableEnvelope::loadCurve (int menuId)
{
    const auto* entry = std::find_if (curveList.begin(), curveList.end(),
                                      [menuId] (const CurveEntry& e) { return e.id == menuId; });
    // An id that is no longer listed does nothing.
    if (entry == curveList.end())
        return;

    const auto& folder = entry->isUser ? userCurveFolder : factoryCurveFolder;
    // Joined as text for the same reason as in save().
    const juce::File file (folder.getFullPathName() + "/" + entry->fileName);
    juce::String text, problem;

    if (! CurveFiles::readFile (file, text, problem))
    {
        juce::Logger::writeToLog ("Curve not loaded: " + file.getFullPathName() + ": " + problem);
        showNote ("Unknown Curve", "There was a problem loading the curve.");
        return;
    }

    // The nodes are rebuilt first, then the owner hears of the new curve.
    replacePoints (CurveFiles::parseText (text));
    sendChangeMessage();
}

void DrawableEnvelope::showNote (const juce::String& title, const juce::String& message)
{
    UserPrompts::showMessageBox (juce::MessageBoxOptions().withIconType (juce::MessageBoxIconType::InfoIcon)
                                                          .withTitle (title)
                                                          .withMessage (message)
                                                          .withButton ("OK"),
                                 *this);
}

//==============================================================================
DrawableEnvelope::SaveWindow::SaveWindow (DrawableEnvelope& envelope)
    : owner (envelope)
{
    addAndMakeVisible (nameEditor);
    addAndMakeVisible (saveButton);
    addAndMakeVisible (cancelButton);
    saveButton.addListener (this);
    cancelButton.addListener (this);
}

DrawableEnvelope::SaveWindow::~SaveWindow() = default;

void DrawableEnvelope::SaveWindow::visibilityChanged()
{
    if (isVisible())
    {
        // Focus and a full selection let typing replace whatever name was left from before.
        nameEditor.grabKeyboardFocus();
        nameEditor.selectAll();
    }
}

void DrawableEnvelope::SaveWindow::paint (juce::Graphics& g)
{
    const auto* palette = dynamic_cast<ZV3DigitalLookAndFeel*> (&getLookAndFeel());
    // Falls back to a fixed dark colour when another look-and-feel is in use.
    g.fillAll (palette != nullptr ? palette->backgroundColour : juce::Colour (0xff1d1d1d));
}

void DrawableEnvelope::SaveWindow::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Centred row layout: at 400 × 200 the editor sits at (100, 85, 200, 30), and the buttons are
    // each 97 wide at y 120, starting at x 100 and x 203.
    nameEditor.setBounds (w / 4, h / 2 - 15, w / 2, 30);
    saveButton.setBounds (w / 4, h / 2 + 20, w / 4 - 3, 30);
    cancelButton.setBounds (w / 2 + 3, h / 2 + 20, w / 4 - 3, 30);
}

void DrawableEnvelope::SaveWindow::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        save();
    else
        setVisible (false);
}

void DrawableEnvelope::SaveWindow::save()
{
    const auto name = nameEditor.getText();
    if (name.isEmpty())
    {
        owner.showNote ("Empty Name", "Please enter a name for your custom curve.");
        return;
    }

    const auto fileName = CurveFiles::makeFileName (name);
    // An empty file name from a non-empty name is read here as a name that is too long.
    if (fileName.isEmpty())
    {
        owner.showNote ("Name Too Long", "Please choose a shorter name for your custom curve.");
        return;
    }

    // Joined as text: the framework's child lookup would read "~" or ".." in a
    // name as a path.
    const auto& folder = owner.userCurveFolder;
    const juce::File target (folder.getFullPathName() + "/" + fileName);

    if (target.exists())
    {
        owner.showNote ("Duplicate Name", "A curve already exists with that name. Please choose another name.");
        return;
    }

    // A folder that cannot be made shows as the write's own reason ("Not a
    // directory", "Permission denied").
    folder.createDirectory();
    const auto written = CurveFiles::writeFile (target, CurveFiles::formatText (owner.points));

    if (written.failed())
    {
        owner.notifications.showError ("Couldn't save curve! " + written.getErrorMessage() + ": " + target.getFullPathName());
        return;
    }

    // The window stays open on every failure above; only a successful write hides it and lists the
    // new file under "Load Curve".
    setVisible (false);
    owner.refreshCurveList();
}

void DrawableEnvelope::mouseDown (const juce::MouseEvent& e)
{
    // Nodes are child components and take their own presses, so this runs only for presses on the
    // background.
    draggingCurve = false;

    if (e.mods.isPopupMenu())
    {
        showContextMenu (e.getPosition());
        return;
    }

    if (e.mods.isLeftButtonDown())
    {
        lastMouseX = juce::roundToInt (e.position.x);
        draggingCurve = true;
    }
}

void DrawableEnvelope::mouseDrag (const juce::MouseEvent& e)
{
    // Without nodes there is no curve to move; a drag begun with another button
    // than the left one moves nothing either.
    if (! draggingCurve || nodes.isEmpty())
        return;

    const auto x = e.getPosition().x;
    const auto d = x - lastMouseX;
    const auto w = getWidth();

    // The curve moves only if the end it moves towards has not already reached its limit.
    if ((d < 0 && nodes.getFirst()->getX() > -half) || (d > 0 && nodes.getLast()->getX() <= w - half))
        moveAllNodesBy (d);

    // Trims an overshoot back to the limit. For example, with the first node at -2 and d = -10, it
    // lands at -12 and a correction of +7 brings it to -5. If both ends overshoot, the right-hand
    // correction wins.
    int correction = 0;
    if (nodes.getFirst()->getX() < -half)
        correction = -(nodes.getFirst()->getX() + half);
    if (nodes.getLast()->getX() > w - half)
        correction = (w - half) - nodes.getLast()->getX();
    if (correction != 0)
        moveAllNodesBy (correction);

    updateNodeLimits();
    rebuildPointsFromNodes();
    rebuildCurvePath();
    // Updated even when nothing moved, so a drag back from a limit moves the curve at once.
    lastMouseX = x;
    sendChangeMessage();
}

void DrawableEnvelope::mouseUp (const juce::MouseEvent&)
{
    draggingCurve = false;
    // Sent on every release, even a click without a drag, so the owner always stores the curve
    // after a background gesture.
    sendChangeMessage();
}

//==============================================================================
void DrawableEnvelope::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Nodes removed earlier are deleted here, outside their own change
    // broadcast (a node cannot be deleted while it tells its listeners).
    retiredNodes.clear();

    if (nodes.isEmpty())
    {
        recomputePoints();
        rebuildCurvePath();
        return;
    }

    for (auto* node : nodes)
    {
        bool handled = false;

        if (node->removeRequested)
        {
            node->removeRequested = false;

            // The last node is never removed; its request is cleared and ignored.
            if (nodes.size() >= 2)
            {
                // Change messages of one node are delivered from inside the node, so
                // it is only taken out here and deleted on the next message.
                auto* removed = nodes.removeAndReturn (node->index);
                removed->removeChangeListener (this);
                removeChildComponent (removed);
                retiredNodes.add (removed);
                rebuildPointsFromNodes();
                handled = true;
            }
        }

        if (! handled && node->released)
        {
            node->released = false;
            handled = true;
        }

        if (handled)
        {
            // Returning straight away ends the loop over an array that may just have changed; only
            // the first flagged node is handled per message.
            recomputePoints();
            sendChangeMessage();
            rebuildCurvePath();
            return;
        }
    }

    // Presses and drag steps of nodes come here: the curve is redrawn but the owner is not told
    // until the release.
    recomputePoints();
    rebuildCurvePath();
}

//==============================================================================
void DrawableEnvelope::paint (juce::Graphics& g)
{
    const auto* palette = dynamic_cast<ZV3DigitalLookAndFeel*> (&getLookAndFeel());
    const auto background = palette != nullptr ? palette->backgroundColour : juce::Colour (0xff1d1d1d);
    const auto fill = palette != nullptr ? palette->midColour : juce::Colour (0xff363636);
    const auto w = (float) getWidth(), h = (float) getHeight();

    g.fillAll (background);

    // The fill closes the curve down to the bottom corners, so the area below the curve is shaded.
    fillPath = curvePath;
    fillPath.lineTo (w, h);
    fillPath.lineTo (0.0f, h);
    fillPath.closeSubPath();
    g.setColour (fill);
    g.fillPath (fillPath);

    g.setColour (juce::Colours::white);
    g.strokePath (curvePath, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (0xffa1a1a1));
    g.drawRect (getLocalBounds(), 1);
}
