/*
 * The plugin window stacks three header-and-section pairs (playback, sequence, parameters) in a
 * column FlexBox under a top bar of tempo, time signature, preset and save controls. The preset
 * browser, side menu and save dialog appear as panels over a shared modal background. The window's
 * height comes from the screen's usable height and the "forceCollapse" setting. In the small
 * window, header toggles keep one of the sequence and parameters sections open. A timer copies the
 * host's position into the top bar, and change messages from the preset manager and the side menu
 * update the preset button and the display settings.
 */
#include "Zelvanto3AudioProcessorEditor.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"
#include "editor/X11ErrorFilter.h"

namespace
{
    // The open picture is the down image, which an ImageButton shows while toggled on or pressed;
    // the closed picture serves both normal and hover.
    void setToggleImages (juce::ImageButton& button, const juce::Image& closedImage, const juce::Image& openImage)
    {
        // Not rescaled: the 32-pixel picture sits in the middle of the toggle's area.
        button.setImages (false, false, true,
                          closedImage, 1.0f, juce::Colours::transparentBlack,
                          closedImage, 1.0f, juce::Colours::transparentBlack,
                          openImage, 1.0f, juce::Colours::transparentBlack);
    }
}

//==============================================================================
int Zelvanto3AudioProcessorEditor::chooseWindowHeight (int usableScreenHeight, bool forceCollapse, int largeModeMinHeight)
{
    // No display known (a host without one): nothing says the screen is small.
    if (usableScreenHeight >= 0 && usableScreenHeight < largeModeMinHeight)
        return smallHeight;

    // Example with largeModeMinHeight 700: a usable height of 650 gives smallHeight whatever the
    // setting; 1000 or -1 gives largeHeight unless forceCollapse is set.
    return forceCollapse ? smallHeight : largeHeight;
}

// Height of the primary display's user area, or -1 when there is no primary display, which
// chooseWindowHeight reads as "size unknown".
int Zelvanto3AudioProcessorEditor::getUsableScreenHeight()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea.getHeight();

    return -1;
}

// Draws a white eight-toothed gear with a round hole on a transparent 128-pixel square: one
// outline goes root, tip, tip, root for each tooth, then a circle is added that even-odd filling
// leaves empty.
juce::Image Zelvanto3AudioProcessorEditor::createGearImage()
{
    constexpr int size = 128;
    constexpr int teeth = 8;
    constexpr float centre = size * 0.5f;
    constexpr float outerRadius = 60.0f;
    constexpr float rootRadius = 46.0f;
    constexpr float holeRadius = 19.0f;

    juce::Path gear;
    gear.setUsingNonZeroWinding (false);   // the hole in the middle stays empty

    const auto step = juce::MathConstants<float>::twoPi / (float) teeth;
    const auto pointAt = [centre] (float radius, float angle)
    {
        // Angle 0 points straight up and angles grow clockwise: x adds the sine, and y subtracts
        // the cosine because screen y grows downward.
        return juce::Point<float> (centre + radius * std::sin (angle), centre - radius * std::cos (angle));
    };

    for (int i = 0; i < teeth; ++i)
    {
        // Teeth are 45 degrees apart. Each one spans ±0.30 step at the root radius and ±0.18 step
        // at the tip, so its sides lean inwards.
        const auto middle = (float) i * step;
        const auto rootStart = pointAt (rootRadius, middle - 0.30f * step);
        const auto tipStart = pointAt (outerRadius, middle - 0.18f * step);
        const auto tipEnd = pointAt (outerRadius, middle + 0.18f * step);
        const auto rootEnd = pointAt (rootRadius, middle + 0.30f * step);

        // Only the first root point starts the outline; each later one is joined by a line from
        // the previous tooth's end, which draws the gap between teeth.
        if (i == 0)
            gear.startNewSubPath (rootStart);
        else
            gear.lineTo (rootStart);

        gear.lineTo (tipStart);
        gear.lineTo (tipEnd);
        gear.lineTo (rootEnd);
    }

    // Joins the last tooth's root back to the first tooth's root.
    gear.closeSubPath();
    // A circle of radius 19 around the centre (x and y from 45, 38 across).
    gear.addEllipse (centre - holeRadius, centre - holeRadius, 2.0f * holeRadius, 2.0f * holeRadius);

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillPath (gear);
    return image;
}

// Draws a 32-pixel white disc with a triangle cut out of it: pointing down when open, pointing
// right when closed.
juce::Image Zelvanto3AudioProcessorEditor::createToggleImage (bool open)
{
    constexpr int size = 32;
    constexpr float c = size * 0.5f;

    juce::Path disc;
    disc.setUsingNonZeroWinding (false);   // the arrow is cut out of the disc
    // The disc is inset by one pixel on each side, 1 to 31.
    disc.addEllipse (1.0f, 1.0f, size - 2.0f, size - 2.0f);

    // With c = 16: down is (8,12), (24,12), (16,22); right is (12,8), (12,24), (22,16).
    if (open)
        disc.addTriangle (c - 8.0f, c - 4.0f, c + 8.0f, c - 4.0f, c, c + 6.0f);   // pointing down
    else
        disc.addTriangle (c - 4.0f, c - 8.0f, c - 4.0f, c + 8.0f, c + 6.0f, c);   // pointing right

    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillPath (disc);
    return image;
}

//==============================================================================
Zelvanto3AudioProcessorEditor::Zelvanto3AudioProcessorEditor (Zelvanto3AudioProcessor& p,
                                                              juce::AudioProcessorValueTreeState& parameterTree)
    : juce::AudioProcessorEditor (p),
      processor (p),
      valueTreeState (parameterTree),
      selectorSelector (parameterTree, p),
      sequenceSection (parameterTree, p),
      playbackSection (parameterTree, p),
      presetBrowser (p, playbackSection),
      sideMenu (p, &sideMenuButton),
      savePresetModal (p),
      tooltipWindow (this),
      toast (p.getNotifications())
{
    // The framework's X connection reports its errors to the host's handler,
    // which may end the host: from now on they are dropped on that connection.
    X11ErrorFilter::install();

    // Every component without a look-and-feel of its own draws through the main
    // one, which the window carries itself. The process's default look-and-feel
    // is left alone: the host and other instances' windows share it.
    setLookAndFeel (&mainLookAndFeel);

    // Each section's header and body share one look-and-feel whose foreground colour is that
    // section's accent; both save buttons share another with its own background.
    parametersLookAndFeel.foregroundColour = juce::Colour (parametersAccent);
    sequenceLookAndFeel.foregroundColour = juce::Colour (sequenceAccent);
    playbackLookAndFeel.foregroundColour = juce::Colour (playbackAccent);
    saveButtonsLookAndFeel.backgroundColour = juce::Colour (saveButtonsBackground);

    tooltipWindow.setColour (juce::TooltipWindow::backgroundColourId, parametersLookAndFeel.backgroundColour);
    tooltipWindow.setColour (juce::TooltipWindow::textColourId, juce::Colours::white);

    // The pictures are drawn once and kept as members, and the toggles and the gear button are
    // given them below.
    sideMenuImage = createGearImage();
    toggleOffImage = createToggleImage (false);
    toggleOnImage = createToggleImage (true);

    // Stacking order: later children above earlier ones.
    parametersHeader.title = "Parameters";
    addAndMakeVisible (parametersHeader);
    addAndMakeVisible (selectorSelector);
    parametersHeader.setLookAndFeel (&parametersLookAndFeel);
    selectorSelector.setLookAndFeel (&parametersLookAndFeel);

    sequenceHeader.title = "Sequence";
    addAndMakeVisible (sequenceHeader);
    addAndMakeVisible (sequenceSection);
    sequenceHeader.setLookAndFeel (&sequenceLookAndFeel);
    sequenceSection.setLookAndFeel (&sequenceLookAndFeel);

    playbackHeader.title = "Playback";
    addAndMakeVisible (playbackHeader);
    addAndMakeVisible (playbackSection);
    playbackHeader.setLookAndFeel (&playbackLookAndFeel);
    playbackSection.setLookAndFeel (&playbackLookAndFeel);

    // Both toggles start open without a notification; resized and buttonClicked then enforce the
    // small-window rule.
    for (auto* toggle : { &parametersToggle, &sequenceToggle })
    {
        addAndMakeVisible (*toggle);
        toggle->setClickingTogglesState (true);
        toggle->setToggleState (true, juce::dontSendNotification);
        toggle->addListener (this);
        setToggleImages (*toggle, toggleOffImage, toggleOnImage);
    }

    addAndMakeVisible (topBar);

    addAndMakeVisible (saveButton);
    saveButton.setButtonText ("Save");
    saveButton.addListener (this);
    saveButton.setTooltip ("Overwrite the preset with the current state.");
    saveButton.setLookAndFeel (&saveButtonsLookAndFeel);

    addAndMakeVisible (saveAsButton);
    saveAsButton.setButtonText ("Save As");
    saveAsButton.addListener (this);
    saveAsButton.setTooltip ("Save the state as a new preset.");
    saveAsButton.setLookAndFeel (&saveButtonsLookAndFeel);

    addAndMakeVisible (tempoLabel);
    tempoLabel.setText ("---", juce::dontSendNotification);
    tempoLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    tempoLabel.setFont (juce::Font (18.0f, juce::Font::plain));
    tempoLabel.setJustificationType (juce::Justification::right);

    addAndMakeVisible (bpmLabel);
    bpmLabel.setText ("BPM", juce::dontSendNotification);
    bpmLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    bpmLabel.setFont (juce::Font (14.0f, juce::Font::plain));
    bpmLabel.setJustificationType (juce::Justification::left);

    addAndMakeVisible (timeSignatureLabel);
    timeSignatureLabel.setText ("- / -", juce::dontSendNotification);
    timeSignatureLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    timeSignatureLabel.setFont (juce::Font (18.0f, juce::Font::plain));

    addAndMakeVisible (playbackModeDisplay);

    // Hidden until showPanel; it sits under the panels, which are added after it.
    addChildComponent (modalBackground);

    addChildComponent (presetBrowser);
    presetBrowser.setAlwaysOnTop (true);
    presetBrowser.setOpaque (true);
    // Goes through the separate closeInstrumentWindow member, set on the next line, and does
    // nothing while that member is empty.
    presetBrowser.beforePresetChange = [this]
    {
        if (closeInstrumentWindow != nullptr)
            closeInstrumentWindow();
    };
    closeInstrumentWindow = [this] { playbackSection.closePluginWindow(); };

    addChildComponent (savePresetModal);
    // Starts transparent as well as hidden; showPanel brings it to full opacity with or without
    // animation.
    savePresetModal.setAlpha (0.0f);
    savePresetModal.addActionListener (this);

    addAndMakeVisible (presetDropdown);
    presetDropdown.addListener (this);
    presetDropdown.setClickingTogglesState (true);
    // Only the starting text; changeListenerCallback keeps it current afterwards.
    presetDropdown.setButtonText (processor.getPresetManager().getCurrentPreset().name);

    addChildComponent (sideMenu);
    sideMenu.addChangeListener (this);
    sideMenu.setAlpha (0.0f);

    addAndMakeVisible (sideMenuButton);
    sideMenuButton.addListener (this);
    // Scaled to the button with its proportions kept, and the same picture is used in every state;
    // the toggle state below tells whether the side menu is open.
    sideMenuButton.setImages (false, true, true,
                              sideMenuImage, 1.0f, juce::Colours::transparentWhite,
                              sideMenuImage, 1.0f, juce::Colours::transparentWhite,
                              sideMenuImage, 1.0f, juce::Colours::transparentWhite);
    sideMenuButton.setClickingTogglesState (true);

    // The toast stack shows and hides itself, always on top: added last, it lies
    // above the preset browser too.
    addChildComponent (toast);

    layout.flexDirection = juce::FlexBox::Direction::column;
    // Set before the sizing calls below, which compare against it in chooseWindowHeight and again
    // in resized.
    largeModeMinHeight = 700;

    // Reads the tooltip and animation settings, then sizes the window, which runs resized with the
    // layout's direction already set.
    applyDisplaySettings();

    processor.requestSequenceViewUpdate();
    processor.getPresetManager().addChangeListener (this);

    applyWindowSize();
    // Drives the top bar's tempo, time signature and play state.
    startTimer (timerIntervalMs);
}

Zelvanto3AudioProcessorEditor::~Zelvanto3AudioProcessorEditor()
{
    // Stopped first, so no timer callback runs while the window is being taken apart.
    stopTimer();

    // A scan still running is ended while the whole window is still there: the
    // wait dispatches messages.
    sideMenu.stopScan();

    // Every listener registered in the constructor is removed before its broadcaster or this
    // window goes away.
    sideMenu.removeChangeListener (this);
    sideMenuButton.removeListener (this);
    saveButton.removeListener (this);
    saveAsButton.removeListener (this);
    presetDropdown.removeListener (this);
    savePresetModal.removeActionListener (this);
    processor.getPresetManager().removeChangeListener (this);
    sequenceToggle.removeListener (this);
    parametersToggle.removeListener (this);

    // The look-and-feels go with this window: nothing may keep pointing at them.
    setLookAndFeel (nullptr);
}

// Builds the window on the processor's own parameter tree.
juce::AudioProcessorEditor* Zelvanto3AudioProcessorEditor::create (Zelvanto3AudioProcessor& p)
{
    return new Zelvanto3AudioProcessorEditor (p, p.getValueTreeState());
}

//==============================================================================
void Zelvanto3AudioProcessorEditor::paint (juce::Graphics& g)
{
    // The top bar strip is painted over the window's background, topBarHeight high, and the title
    // is drawn at a fixed spot.
    g.fillAll (juce::Colour (windowBackgroundColour));

    g.setColour (juce::Colour (TopBarSection::fillColour));
    g.fillRect (0, 0, getWidth(), topBarHeight);

    g.setColour (juce::Colours::white);
    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (40.0f)));
    g.drawText ("Zelvanto 3", 550, 105, 225, 40, juce::Justification::centred, true);
}

void Zelvanto3AudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();

    // The top bar's controls sit at fixed pixel positions; only the full-width pieces follow the
    // window's size.
    savePresetModal.setBounds (0, 0, w, h);
    presetBrowser.setBounds (0, topBarHeight, w, 350);
    tempoLabel.setBounds (70, 4, 50, 22);
    bpmLabel.setBounds (115, 4, 50, 22);
    timeSignatureLabel.setBounds (170, 4, 100, 22);
    playbackModeDisplay.setBounds (25, 4, 35, 22);
    sideMenuButton.setBounds (w - 22, 4, 22, 22);
    modalBackground.setBounds (0, 0, w, h);
    presetDropdown.setBounds (300, 4, 200, 22);
    topBar.setBounds (0, 0, w, topBarHeight);
    saveButton.setBounds (520, 4, 50, 22);
    saveAsButton.setBounds (590, 4, 50, 22);

    // Large window: both sections open and the toggles are hidden, so neither can be closed.
    if (h > largeModeMinHeight)
    {
        parametersToggle.setToggleState (true, juce::dontSendNotification);
        sequenceToggle.setToggleState (true, juce::dontSendNotification);
        parametersToggle.setVisible (false);
        sequenceToggle.setVisible (false);
    }
    else
    {
        // Small window with both open (as after shrinking): the parameters section closes so that
        // only the sequence stays open.
        if (parametersToggle.getToggleState() && sequenceToggle.getToggleState())
            parametersToggle.setToggleState (false, juce::dontSendNotification);

        parametersToggle.setVisible (true);
        sequenceToggle.setVisible (true);
    }

    // Rebuilt on every call. Playback must go first, as addSectionToLayout recognises the fixed
    // first row by an empty list. The sequence and parameters sections share the free height 40 to
    // 35; a closed one keeps only its header.
    layout.items.clear();
    addSectionToLayout (playbackHeader, playbackSection, 17, true);
    addSectionToLayout (sequenceHeader, sequenceSection, 40, sequenceToggle.getToggleState());
    addSectionToLayout (parametersHeader, selectorSelector, 35, parametersToggle.getToggleState());
    layout.performLayout (juce::Rectangle<int> (0, 0, w, h));

    // The FlexBox places only the items it holds, so a closed section would otherwise stay visible
    // at its old bounds.
    sequenceSection.setVisible (sequenceToggle.getToggleState());
    selectorSelector.setVisible (parametersToggle.getToggleState());

    // Each toggle covers its header from toggleOffsetInHeader to the right edge, with the width
    // clamped at zero for narrow headers.
    const auto placeToggle = [] (juce::Component& toggle, const juce::Component& header)
    {
        toggle.setBounds (header.getX() + toggleOffsetInHeader, header.getY(),
                          juce::jmax (0, header.getWidth() - toggleOffsetInHeader), header.getHeight());
    };
    placeToggle (parametersToggle, parametersHeader);
    placeToggle (sequenceToggle, sequenceHeader);

    // The side menu takes the full height at a fixed x of 520.
    sideMenu.setBounds (520, 0, SideMenuModal::menuWidth, h);
    toast.setBounds (0, 0, w, h);

    updateWindowSizeNote();
}

// Adds a header and, when includeSection is true, its section below it.
void Zelvanto3AudioProcessorEditor::addSectionToLayout (juce::Component& header, juce::Component& section,
                                                        int grow, bool includeSection)
{
    // Basis 0, shrink 1 and a one-pixel minimum let every item shrink, so the space a growing item
    // takes depends only on its grow value.
    const auto makeItem = [] (juce::Component& c)
    {
        juce::FlexItem item (c);
        item.minWidth = 1.0f;
        item.minHeight = 1.0f;
        item.flexShrink = 1.0f;
        item.flexBasis = 0.0f;
        item.order = 0;
        item.alignSelf = juce::FlexItem::AlignSelf::stretch;
        return item;
    };

    // The first header and its section form the fixed 500 x 100 playback row; every
    // later section shares the free height by its grow value.
    const bool first = layout.items.isEmpty();

    auto headerItem = makeItem (header);
    headerItem.height = (float) headerHeight;

    if (first)
    {
        headerItem.width = (float) PlaybackSection::sectionWidth;
        headerItem.margin = juce::FlexItem::Margin (40.0f, 10.0f, 10.0f, 10.0f);
    }
    else
    {
        headerItem.margin = juce::FlexItem::Margin (10.0f);
    }

    layout.items.add (headerItem);

    // A closed section adds only its header; the caller hides the section itself.
    if (! includeSection)
        return;

    auto sectionItem = makeItem (section);
    sectionItem.margin = juce::FlexItem::Margin (0.0f, 10.0f, 10.0f, 10.0f);

    // The playback section keeps its fixed size and does not grow.
    if (first)
    {
        sectionItem.width = (float) PlaybackSection::sectionWidth;
        sectionItem.height = (float) PlaybackSection::sectionHeight;
        sectionItem.flexGrow = 0.0f;
    }
    else
    {
        sectionItem.flexGrow = (float) grow;
    }

    layout.items.add (sectionItem);
}

// Re-asks for the window size from the current screen and the "forceCollapse" user setting.
void Zelvanto3AudioProcessorEditor::applyWindowSize()
{
    const bool forceCollapse = processor.getSettings().getUserSettings()->getBoolValue ("forceCollapse", false);
    askedHeight = chooseWindowHeight (getUsableScreenHeight(), forceCollapse, largeModeMinHeight);
    // Only the height is chosen; the width is always windowWidth.
    setSize (windowWidth, askedHeight);

    // Asking for the size this window already has lays nothing out again.
    updateWindowSizeNote();
}

// Example: asking for 900 in a host that keeps the window at 700 shows the note. While askedHeight
// is not yet positive, no note is shown.
void Zelvanto3AudioProcessorEditor::updateWindowSizeNote()
{
    // A host may keep its window at the size it has (some do not shrink a
    // window they embed) and lay this one out at that size, at once or later.
    // The mode follows the size the window really has; the side menu then
    // says that the size asked for comes when the window opens again.
    sideMenu.showWindowSizeNote (askedHeight > 0 && getHeight() != askedHeight);
}

void Zelvanto3AudioProcessorEditor::applyDisplaySettings()
{
    auto* settings = processor.getSettings().getUserSettings();

    // With tooltips turned off, the delay becomes tooltipDelayWhenOffMs; the tooltip window itself
    // stays.
    tooltipWindow.setMillisecondsBeforeTipAppears (settings->getBoolValue ("showTooltips", true)
                                                       ? tooltipDelayMs : tooltipDelayWhenOffMs);
    animationsEnabled = settings->getBoolValue ("showAnimations", true);

    // The window is sized again because the settings may have changed "forceCollapse".
    applyWindowSize();
}

//==============================================================================
void Zelvanto3AudioProcessorEditor::showPanel (juce::Component& panel)
{
    // fadeIn makes the panel visible and brings its alpha up over fadeMs.
    if (animationsEnabled)
    {
        juce::Desktop::getInstance().getAnimator().fadeIn (&panel, fadeMs);
        return;
    }

    panel.setVisible (true);
    // Needed because the side menu and the save dialog start at alpha 0.
    panel.setAlpha (1.0f);
}

void Zelvanto3AudioProcessorEditor::hidePanel (juce::Component& panel)
{
    if (animationsEnabled)
    {
        // Hides the panel at once; a picture of it fades out in its place.
        juce::Desktop::getInstance().getAnimator().fadeOut (&panel, fadeMs);
        return;
    }

    // The alpha is left as it is; showPanel sets it again.
    panel.setVisible (false);
}

void Zelvanto3AudioProcessorEditor::buttonClicked (juce::Button* button)
{
    // The preset dropdown opens the browser with the modal background, and is refused while the
    // side menu or the save dialog is open.
    if (button == &presetDropdown)
    {
        if (sideMenu.isVisible() || savePresetModal.isVisible())
        {
            // The refused click already toggled the button, so it is reset to closed.
            presetDropdown.setToggleState (false, juce::dontSendNotification);
            return;
        }

        if (presetDropdown.getToggleState())
        {
            // Placed again because the window's width may have changed since resized.
            presetBrowser.setBounds (0, topBarHeight, getWidth(), 350);
            showPanel (modalBackground);
            showPanel (presetBrowser);
        }
        else
        {
            hidePanel (modalBackground);
            hidePanel (presetBrowser);
        }
    }
    else if (button == &sideMenuButton)
    {
        if (presetBrowser.isVisible() || savePresetModal.isVisible())
        {
            // The click was refused, so the gear must not look pressed.
            sideMenuButton.setToggleState (sideMenu.isVisible(), juce::dontSendNotification);
            return;
        }

        // The side menu needs an open section. Sending the notification runs the toggle branch
        // below through this same listener, which lays the window out again.
        if (! parametersToggle.getToggleState() && ! sequenceToggle.getToggleState())
            sequenceToggle.setToggleState (true, juce::sendNotification);

        if (sideMenuButton.getToggleState())
        {
            sideMenu.setBounds (520, 0, SideMenuModal::menuWidth, getHeight());
            showPanel (modalBackground);
            showPanel (sideMenu);
        }
        else
        {
            hidePanel (modalBackground);
            hidePanel (sideMenu);
        }
    }
    else if (button == &saveButton)
    {
        // Called before the current preset is read and written.
        processor.storeHostedPluginState();

        const auto current = processor.getPresetManager().getCurrentPreset();

        // Factory presets are never overwritten: an error is shown instead.
        if (current.isFactory)
            processor.getNotifications().showError (factoryOverwriteMessage);
        else
            processor.getPresetManager().savePreset (current.name, current.description);
    }
    else if (button == &saveAsButton)
    {
        // The dialog's result reaches this window through the preset manager's change message.
        showPanel (savePresetModal);
    }
    else if (button == &parametersToggle || button == &sequenceToggle)
    {
        auto& other = button == &parametersToggle ? sequenceToggle : parametersToggle;

        // In the small window exactly one of the two sections is open.
        if (getHeight() < largeModeMinHeight)
        {
            // Example: opening parameters while sequence is open closes sequence.
            if (button->getToggleState() && other.getToggleState())
                other.setToggleState (false, juce::dontSendNotification);

            // Closing the only open section opens the other, so one always stays open.
            if (! parametersToggle.getToggleState() && ! sequenceToggle.getToggleState())
                other.setToggleState (true, juce::dontSendNotification);
        }

        // Applies the new toggle states to the layout and to the sections' visibility.
        resized();
    }
}

void Zelvanto3AudioProcessorEditor::timerCallback()
{
    // A copy of what the audio thread last wrote; only shown, so a value from one
    // block earlier or later does no harm.
    const auto info = processor.getPositionInfo();

    // A missing tempo or a denominator of zero or less shows placeholders and the stopped look.
    if (info.bpm <= 0.0 || info.timeSigDenominator <= 0)
    {
        tempoLabel.setText ("---", juce::sendNotificationAsync);
        timeSignatureLabel.setText ("- / -", juce::sendNotificationAsync);

        if (playbackModeDisplay.playing)
        {
            playbackModeDisplay.playing = false;
            playbackModeDisplay.repaint();
        }

        return;
    }

    // Six significant digits without trailing zeros: 120 shows as "120", 93.25 as
    // "93.25".
    tempoLabel.setText (juce::String (info.bpm), juce::sendNotificationAsync);
    timeSignatureLabel.setText (juce::String (info.timeSigNumerator) + " / " + juce::String (info.timeSigDenominator),
                                juce::sendNotificationAsync);

    // Repainted only when the play state changes, so an unchanged state costs nothing per tick.
    if (playbackModeDisplay.playing != info.isPlaying)
    {
        playbackModeDisplay.playing = info.isPlaying;
        playbackModeDisplay.repaint();
    }
}

void Zelvanto3AudioProcessorEditor::actionListenerCallback (const juce::String&)
{
    // The save dialog's "preset" message needs nothing here: the preset manager's own
    // change message already updates the preset button.
}

// Both sources go through this one callback: a preset change renames the dropdown, and a side menu
// change applies the display settings again, window size included.
void Zelvanto3AudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &processor.getPresetManager())
        presetDropdown.setButtonText (processor.getPresetManager().getCurrentPreset().name);

    if (source == &sideMenu)
        applyDisplaySettings();
}
