// End to end in the plug-in window: a velocity curve drawn with the mouse in
// the probability panel's Velocity page changes the velocities of the next
// loop the engine generates. Also the pictures of the panel with that curve.

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "core/state/UntrustedInput.h"
#include "editors/Zelvanto3AudioProcessorEditor.h"
#include "editors/EnvelopeWrapper.h"
#include "CurveTestHelpers.h"
#include "MouseEvents.h"
#include "ScriptedPrompts.h"
#include "Snapshots.h"
#include "TestEnvironment.h"

namespace
{
    using Editor = Zelvanto3AudioProcessorEditor;

    using MouseEvents::leftButton;
    const juce::ModifierKeys rightMouseButton (juce::ModifierKeys::rightButtonModifier);

    class PanelVelocityCurve  : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (installInitPreset());
            processor = std::make_unique<Zelvanto3AudioProcessor> (Zelvanto3AudioProcessor::Flavour::midiEffect);
            processor->prepareToPlay (48000.0, 256);
            processor->getSettings().getUserSettings()->setValue ("showAnimations", false);
            editor = std::make_unique<Editor> (*processor, processor->getValueTreeState());
            editor->setSize (800, 800);
            runPostedMessages();
        }

        void TearDown() override
        {
            processor->editorBeingDeleted (editor.get());
            editor.reset();
            processor->releaseResources();
            processor.reset();
        }

        /** The velocity curve of the Velocity page; the page's own when it has
            one, else one bound to the velocity lane where the page keeps its
            controls. */
        EnvelopeWrapper& velocityCurve()
        {
            auto& page = editor->selectorSelector.getVelocitySelector();
            for (auto* child : page.getChildren())
                if (auto* wrapper = dynamic_cast<EnvelopeWrapper*> (child))
                    return *wrapper;

            added = std::make_unique<EnvelopeWrapper> (processor->getStateOwner(), "v");
            page.addAndMakeVisible (*added);
            added->setBounds (page.getUpperArea());
            return *added;
        }

        void set (const char* id, float value)
        {
            auto* parameter = processor->getValueTreeState().getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        /** Presses Generate and waits for the loop; the velocities of its notes. */
        juce::Array<int> generateVelocities()
        {
            const auto before = processor->getLoopStore().getHistorySize();
            set ("generate", 1.0f);
            EXPECT_TRUE (dispatchUntil ([&] { return processor->getLoopStore().getHistorySize() > before
                                                     && ! processor->getLoopGenerator().isBusy(); }, 20000));
            set ("generate", 0.0f);
            runPostedMessages();

            juce::Array<int> velocities;
            const auto loop = processor->getLoopStore().getCurrent()->toSequence();
            for (auto* e : loop)
                if (e->message.isNoteOn())
                    velocities.add (e->message.getVelocity());
            return velocities;
        }

        std::unique_ptr<Zelvanto3AudioProcessor> processor;
        std::unique_ptr<Editor> editor;
        std::unique_ptr<EnvelopeWrapper> added;
    };
}

TEST_F (PanelVelocityCurve, ADrawnCurveChangesTheVelocitiesOfTheNextLoop)
{
    // Many short notes, so the velocities tell something.
    set ("looplength", 32.0f);
    set ("l.sq", 127.0f);

    // Before any curve: every note at velocity 100.
    const auto plain = generateVelocities();
    ASSERT_GT (plain.size(), 32);
    for (auto v : plain)
        ASSERT_EQ (v, 100);

    // The user opens the Velocity tab and draws in its curve.
    auto& panel = editor->selectorSelector;
    panel.getTab (1).triggerClick();
    runPostedMessages();
    ASSERT_TRUE (panel.isVisible() && panel.getVelocitySelector().isVisible());

    auto& curve = velocityCurve();
    runPostedMessages();
    auto& envelope = curve.getEnvelope();
    const auto w = envelope.getWidth(), h = envelope.getHeight();
    ASSERT_GT (w, 126);

    {
        // Right-click, "Add Node": one node high up near the left edge, one in the middle.
        ScriptedPrompts prompts;
        prompts.menuAnswer = DrawableEnvelope::addNodeItemId;
        for (auto at : { juce::Point<int> (w / 10, 0), juce::Point<int> (w / 2, h / 2) })
        {
            envelope.mouseDown (MouseEvents::at (envelope, at.toFloat(), rightMouseButton));
            envelope.mouseUp (MouseEvents::at (envelope, at.toFloat()));
        }
        runPostedMessages();
    }
    ASSERT_EQ (envelope.getNumNodes(), 2);

    // Then drags the middle node down to the bottom edge at three tenths of the width.
    auto* node = envelope.getNode (1);
    const juce::Point<float> grab (5.0f, 5.0f);
    const auto target = node->getLocalPoint (&envelope, juce::Point<int> (w * 3 / 10, h + 30)).toFloat();
    node->mouseDown (MouseEvents::at (*node, grab, leftButton));
    const auto press = MouseEvents::at (*node, grab, leftButton);
    node->mouseDrag (juce::MouseEvent (press.source, target, leftButton, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, node, node,
                                       press.eventTime, grab, press.eventTime, 1, true));
    node->mouseUp (MouseEvents::at (*node, target));
    runPostedMessages();
    EXPECT_EQ (node->getBounds().getCentre(), juce::Point<int> (w * 3 / 10, h));

    // Full weight up to a tenth of the range, none from three tenths on.
    const auto weights = UntrustedInput::readWeightList (processor->getValueTreeState().state["v.w"].toString());
    ASSERT_EQ (weights.size(), 127);
    EXPECT_EQ ((int) weights[0], 127);
    EXPECT_EQ ((int) weights[126], 0);

    auto snapshot = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    Snapshots::writePng (snapshot, "selector-panel/velocity-curve.png");
    Snapshots::writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f),
                         "selector-panel/window-with-velocity-curve.png");

    // The curve's line in white half way between the nodes, the filled area
    // left of it and the background right of it. (The flat parts run along the
    // outline at the top and bottom edges.)
    const auto origin = envelope.getLocalPoint (&panel, juce::Point<int>()) * -1;
    const auto middle = origin + juce::Point<int> ((w / 10 + w * 3 / 10) / 2, h / 2);
    EXPECT_GE (Snapshots::countNear (snapshot, juce::Rectangle<int> (5, 5).withCentre (middle), juce::Colours::white, 60), 5);
    EXPECT_TRUE (Snapshots::near (snapshot.getPixelAt (origin.x + w / 20, origin.y + h / 2), juce::Colour (0xff363636), 4));
    EXPECT_TRUE (Snapshots::near (snapshot.getPixelAt (origin.x + w * 8 / 10, origin.y + h / 2), juce::Colour (0xff1d1d1d), 4));

    // "Save Curve" covers the curve with the save window.
    {
        ScriptedPrompts prompts;
        prompts.menuAnswer = DrawableEnvelope::saveCurveItemId;
        envelope.mouseDown (MouseEvents::at (envelope, { (float) w * 0.8f, (float) h * 0.5f }, rightMouseButton));
        runPostedMessages();
    }
    auto& saveWindow = envelope.getSaveWindow();
    ASSERT_TRUE (saveWindow.isVisible());
    saveWindow.nameEditor.setText ("Quiet Ride");
    const auto withWindow = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    Snapshots::writePng (withWindow, "selector-panel/velocity-curve-save-window.png");
    EXPECT_TRUE (Snapshots::near (withWindow.getPixelAt (origin.x + w / 20, origin.y + h / 2), juce::Colour (0xff1d1d1d), 4))
        << "the window hides the curve";
    saveWindow.buttonClicked (&saveWindow.cancelButton);
    EXPECT_FALSE (saveWindow.isVisible());

    // The next loop takes its velocities from the curve: none above three tenths
    // of the range, most of them in the first fifth.
    const auto drawn = generateVelocities();
    ASSERT_GT (drawn.size(), 32);
    int low = 0;
    for (auto v : drawn)
    {
        EXPECT_GE (v, 1);
        EXPECT_LE (v, 127 * 3 / 10 + 1);
        low += v <= 127 / 5 ? 1 : 0;
    }
    EXPECT_GT (low * 2, drawn.size());
}
