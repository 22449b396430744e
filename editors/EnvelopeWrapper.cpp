/*
 * Binds one curve editor to two state properties named from the lane id: node text (".n") and
 * sampled weights (".w"). Stored node text is parsed, held to the unit square and given to the
 * editor on resize, after a state replacement, and on other writes to the node key. Each change
 * message from the editor samples the drawn path into integer weights and writes back both the
 * weights and the node text.
 */
#include "EnvelopeWrapper.h"
#include "CurveFiles.h"
#include "core/state/UntrustedInput.h"

#include <cmath>

EnvelopeWrapper::EnvelopeWrapper (StateOwner& owner, const juce::String& laneId)
    : drawableEnvelope (Notifications::of (owner.getValueTreeState().processor)),
      stateOwner (owner),
      valueTreeState (owner.getValueTreeState()),
      nodesKey (laneId + ".n"),
      weightsKey (laneId + ".w")
{
    addAndMakeVisible (drawableEnvelope);
    drawableEnvelope.addChangeListener (this);
    valueTreeState.state.addListener (this);
    // The owner's stateReplaced callback shows a restored state once it is whole, as property
    // changes are ignored while it is replaced.
    stateOwner.addListener (this);
}

EnvelopeWrapper::~EnvelopeWrapper()
{
    drawableEnvelope.removeAllChangeListeners();
    valueTreeState.state.removeListener (this);
    stateOwner.removeListener (this);
}

void EnvelopeWrapper::resized()
{
    drawableEnvelope.setBounds (getLocalBounds());
    // Points are normalised, so showing the stored ones again at the new size keeps the curve's
    // shape.
    showStoredNodes();
}

//==============================================================================
void EnvelopeWrapper::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // A state being put in place is shown once it is whole.
    if (property == nodesKey && ! stateOwner.isReplacing())
        showStoredNodes();
}

void EnvelopeWrapper::stateReplaced()
{
    showStoredNodes();
}

void EnvelopeWrapper::showStoredNodes()
{
    drawableEnvelope.replacePoints (readNodesText (valueTreeState.state[nodesKey].toString()));
}

void EnvelopeWrapper::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto weights = sampleWeights (drawableEnvelope.getCurvePath(), drawableEnvelope.getWidth(),
                                        drawableEnvelope.getHeight());

    // The engine reads the weights; the nodes only rebuild editors, and this
    // one already shows them.
    valueTreeState.state.setProperty (weightsKey, formatWeightsText (weights), nullptr);
    valueTreeState.state.setPropertyExcludingListener (this, nodesKey,
                                                       formatNodesText (drawableEnvelope.getPoints()), nullptr);
}

//==============================================================================
juce::Array<int> EnvelopeWrapper::sampleWeights (const juce::Path& curve, int width, int height)
{
    juce::Array<juce::Line<float>> segments;
    for (juce::PathFlatteningIterator it (curve); it.next();)
    {
        const juce::Line<float> segment (it.x1, it.y1, it.x2, it.y2);

        // A segment of no length or an upright one has no single height at a position.
        if (segment.getStartX() != segment.getEndX())
            segments.add (segment);
    }

    juce::Array<int> weights;
    const auto h = (float) height;
    // Columns run from x = 0 to x = width in steps of width / 126. A position that no segment
    // crosses adds no entry.
    const auto step = (float) ((double) width / 126.0);

    for (int i = 0; i < numWeights; ++i)
    {
        const auto x = (float) i * step;
        const juce::Line<float> upright (x, 0.0f, x, h);

        for (const auto& segment : segments)
        {
            juce::Point<float> crossing;
            if (segment.intersects (upright, crossing))
            {
                const auto value = 1.0f - crossing.y / h;
                // Height is measured up from the bottom and truncated. A crossing halfway down
                // gives 0.5 × 127 = 63.5, stored as 63.
                weights.add ((int) (value * 127.0f));
                break;
            }
        }
    }

    return weights;
}

juce::String EnvelopeWrapper::formatWeightsText (const juce::Array<int>& weights)
{
    if (weights.isEmpty())
        return "null";

    juce::StringArray items;
    for (auto w : weights)
        items.add (juce::String (w));

    return "[" + items.joinIntoString (", ") + "]";
}

juce::String EnvelopeWrapper::formatNodesText (const juce::Array<CurvePoint>& points)
{
    if (points.isEmpty())
        return "null";

    // Fixed notation whatever the locale of the host: always a point, never a comma.
    const auto fixed = [] (double value) { return CurveFiles::formatNumber (value, std::chars_format::fixed, 20); };

    juce::StringArray items;
    for (const auto& p : points)
        items.add ("[" + fixed (p.x) + ", " + fixed (p.y) + "]");

    return "[" + items.joinIntoString (", ") + "]";
}

EnvelopeWrapper::CurvePoint EnvelopeWrapper::limitToUnitSquare (CurvePoint point)
{
    // A NaN becomes 0 and anything else is clamped. For example, (1.7, -0.2) becomes (1, 0).
    const auto limit = [] (double v) { return std::isnan (v) ? 0.0 : juce::jlimit (0.0, 1.0, v); };
    return { limit (point.x), limit (point.y) };
}

juce::Array<EnvelopeWrapper::CurvePoint> EnvelopeWrapper::readNodesText (const juce::String& text)
{
    juce::Array<CurvePoint> points;
    for (const auto& [x, y] : UntrustedInput::readPointList (text))
        points.add (limitToUnitSquare ({ x, y }));

    return points;
}
