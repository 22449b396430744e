#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "DrawableEnvelope.h"
#include "core/state/StateOwner.h"

/** Ties one curve editor to one lane of the state tree.

    Two properties of the lane follow the curve: lane id + ".w", the curve
    sampled at 127 evenly spaced positions as weights 0..127 (a JSON list, read
    by the generation engine), and lane id + ".n", the node positions normalised
    to 0..1 (a JSON list of [x, y] pairs with twenty decimals, from which the
    editor is rebuilt). Both are written after every finished edit of the
    user's, weights first, and at no other time: opening the editor and
    following the state write neither. The editor is rebuilt from ".n" whenever
    someone else sets it, once a restored state or preset is whole in place,
    and on every layout.

    Positions read from ".n" are held to 0..1: a node centre outside the editor
    would leave sample positions that meet no part of the curve, and a shorter
    weight list would shift every value the engine draws.

    Message thread only: the state is written there, and a restore from a
    host's thread reaches the editor through stateReplaced().
*/
class EnvelopeWrapper  : public juce::Component,
                         public juce::ChangeListener,
                         public juce::ValueTree::Listener,
                         private StateOwner::Listener
{
public:
    using CurvePoint = DrawableEnvelope::CurvePoint;

    EnvelopeWrapper (StateOwner& owner, const juce::String& laneId);
    ~EnvelopeWrapper() override;

    void resized() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void valueTreeRedirected (juce::ValueTree&) override {}

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    DrawableEnvelope& getEnvelope() noexcept                 { return drawableEnvelope; }
    const juce::Identifier& getNodesKey() const noexcept     { return nodesKey; }
    const juce::Identifier& getWeightsKey() const noexcept   { return weightsKey; }

    //==============================================================================
    static constexpr int numWeights = 127;

    /** The weight (0..127) of each of the 127 sample positions across a curve
        of that size; a position where no segment of the curve is met adds
        nothing. */
    static juce::Array<int> sampleWeights (const juce::Path& curve, int width, int height);

    /** The ".w" text of a weight list: "[w0, w1, ...]", or "null" when empty. */
    static juce::String formatWeightsText (const juce::Array<int>& weights);

    /** The ".n" text of a point list: "[[x, y], ...]" with twenty decimals, or
        "null" when empty. */
    static juce::String formatNodesText (const juce::Array<CurvePoint>& points);

    /** The points of a ".n" text, each held to 0..1; none for anything that is
        not such a list. */
    static juce::Array<CurvePoint> readNodesText (const juce::String& text);

    /** A point moved to the nearest place inside 0..1 (a coordinate that is not
        a number counts as 0). */
    static CurvePoint limitToUnitSquare (CurvePoint point);

private:
    void stateReplaced() override;

    /** The editor takes the curve of ".n" as the state holds it now. */
    void showStoredNodes();

    DrawableEnvelope drawableEnvelope;
    StateOwner& stateOwner;
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Identifier nodesKey;
    juce::Identifier weightsKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EnvelopeWrapper)
};
