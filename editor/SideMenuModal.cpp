/*
 * Builds and runs the settings side menu: it creates its buttons, toggles and labels, places them
 * at fixed heights, and paints the headings and rules between them. Clicks arrive at
 * buttonClicked, which writes settings, starts plug-in scans or asks the desktop to open a file.
 * The scanner reports progress through changeListenerCallback, and the buttons disabled by
 * startScan are enabled again there once the status text is empty. Settings go to the processor's
 * settings file at once through saveSettings. Failures to open a file are reported as error toasts
 * through reportNotOpened, either at once or later through launchOutcomes.
 */
#include "SideMenuModal.h"
#include "DesktopLauncher.h"
#include "LayoutHelpers.h"
#include "UserPrompts.h"
#include "ZV3DigitalLookAndFeel.h"
#include "core/platform/DataFolders.h"
#include "core/plugin/Zelvanto3AudioProcessor.h"

SideMenuModal::SideMenuModal (Zelvanto3AudioProcessor& p, juce::Button* button)
    : scanner (p.getKnownPluginList(), DataFolders::getDeadMansPedalFile()),
      processor (p),
      sideMenuButton (button)
{
    // Scan progress comes back through changeListenerCallback, which also re-enables the folder
    // buttons when the scan ends.
    scanner.addChangeListener (this);
    // The colour is taken from a temporary look-and-feel, so paint uses it whatever look-and-feel
    // is set on this component.
    backgroundColour = ZV3DigitalLookAndFeel().backgroundColour;

    auto* settings = processor.getSettings().getUserSettings();
    // With no stored value the folder reads as noFolder, which keeps "Remove" disabled and makes
    // startScan scan only the default folders.
    customPluginFolder = settings->getValue (SettingsFile::customPluginFolderKey, noFolder);

    setFolderButton.setEnabled (true);
    scanButton.setEnabled (true);
    updateRemoveButton();

    // Every button goes through this, so every click reaches buttonClicked, and the destructor
    // removes this listener from the same seven buttons.
    const auto addButton = [this] (juce::Button& b, const char* text, const char* tip)
    {
        addAndMakeVisible (b);
        b.setButtonText (text);
        b.addListener (this);
        b.setTooltip (tip);
    };

    const std::tuple<juce::TextButton*, const char*, const char*> folderButtons[] =
    {
        { &setFolderButton, "Set", "Sets a custom plugin folder. Zelvanto 3 will automatically try to detect your VST "
                                   "plugin folder, but you can set a custom one here in addition." },
        { &removeFolderButton, "Remove", "Removes the custom plugin folder, and will only check the default location." },
        { &scanButton, "Scan", "Rescans the plugin folder(s), looking for instruments" },
    };
    for (auto& [b, text, tip] : folderButtons)
        addButton (*b, text, tip);
    scanButton.setOpaque (true);
    addAndMakeVisible (scanStatusLabel);

    const std::tuple<juce::ToggleButton*, const char*, const char*, const char*, bool> toggles[] =
    {
        { &forceCollapseToggle, "Force GUI Small Mode", "Forces the GUI to show in the small mode with collapsable sections.",
          "forceCollapse", false },
        { &showTooltipsToggle, "Show Tooltips", "Show or hide the tooltips. Hover over any part of the Zelvanto interface "
                                                "to get help on that particular object.", "showTooltips", true },
    };
    // "Show Tooltips" comes second and so lies on top where the two overlap.
    for (auto& [t, text, tip, key, byDefault] : toggles)
    {
        addButton (*t, text, tip);
        // The saved state is applied without notification, so building the menu neither calls
        // buttonClicked nor rewrites the setting and broadcasts a change.
        t->setToggleState (settings->getBoolValue (key, byDefault), juce::dontSendNotification);
    }

    const std::tuple<juce::TextButton*, const char*, const char*> shortcuts[] =
    {
        { &openManualButton, "Open Manual", "Opens the PDF manual for Zelvanto 3." },
        { &showErrorLogButton, "Show Error Log", "Shows the location of the error log in your file system." },
    };
    for (auto& [b, text, tip] : shortcuts)
        addButton (*b, text, tip);

    // Added hidden; it only shows after showWindowSizeNote (true).
    addChildComponent (windowSizeNote);
    windowSizeNote.setText (windowSizeNoteText, juce::dontSendNotification);
    windowSizeNote.setFont (juce::Font (15.0f));   // the look-and-feel gives it the typeface
    windowSizeNote.setColour (juce::Label::textColourId, juce::Colours::lightgrey);
    windowSizeNote.setJustificationType (juce::Justification::topLeft);
    // With no border and no horizontal squeezing, the note's text starts at the same x as the
    // other controls and keeps its full width.
    windowSizeNote.setBorderSize ({});
    windowSizeNote.setMinimumHorizontalScale (1.0f);
}

SideMenuModal::~SideMenuModal()
{
    // Stopping the listener first keeps change messages dispatched by stopScan, which waits while
    // messages run, from reaching a menu being destroyed.
    scanner.removeChangeListener (this);

    for (auto* b : std::initializer_list<juce::Button*> { &setFolderButton, &removeFolderButton, &scanButton,
                                                          &forceCollapseToggle, &showTooltipsToggle,
                                                          &openManualButton, &showErrorLogButton })
        b->removeListener (this);

    stopScan();
}

//==============================================================================
void SideMenuModal::paint (juce::Graphics& g)
{
    const int w = getWidth();
    // Each rule is a 2-pixel horizontal line inset 22 pixels from both edges of the menu.
    const auto rule = [&g, w] (float y) { g.drawLine (22.0f, y, (float) w - 22.0f, y, 2.0f); };

    g.fillAll (backgroundColour);

    g.setColour (juce::Colours::white);
    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (24.0f)));
    g.drawText ("Settings", 22, 15, w - 44, 30, juce::Justification::centred, true);
    rule (45.0f);

    g.setFont (ZV3DigitalLookAndFeel::fontFor (*this, juce::Font (18.0f)));
    rule (278.0f);
    g.drawText ("Custom Plugin Folder:", 22, 306, w - 44, 20, juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::lightgrey);
    // The path is drawn as stored, so "None" appears when no folder is set; a long path is cut off
    // with an ellipsis.
    g.drawText (customPluginFolder, 22, 324, w - 44, 20, juce::Justification::centredLeft, true);

    g.setColour (juce::Colours::white);
    rule (392.0f);
    rule (485.0f);
}

void SideMenuModal::resized()
{
    const int w = getWidth();
    constexpr int x = 22, rowHeight = 27;

    scanStatusLabel.setBounds (x, 284, w - 44, rowHeight);

    // Each button gives up 4 pixels at each side it shares with a neighbouring column, and jmax
    // keeps the widths from going negative when the menu is very narrow.
    const auto columns = LayoutHelpers::splitColumns ({ x, 350, w - 44, rowHeight }, 3);
    setFolderButton.setBounds (columns[0].getX(), 350, columns[0].getWidth() - 4, rowHeight);
    removeFolderButton.setBounds (columns[1].getX() + 4, 350, juce::jmax (columns[1].getWidth() - 8, 0), rowHeight);
    scanButton.setBounds (columns[2].getX() + 4, 350, juce::jmax (columns[2].getWidth() - 4, 0), rowHeight);

    forceCollapseToggle.setBounds (x, 404, w - 44, rowHeight);
    showTooltipsToggle.setBounds (x, 424, w - 44, rowHeight);
    openManualButton.setBounds (x, 450, w - 44, rowHeight);
    showErrorLogButton.setBounds (x, 480, w - 44, rowHeight);
    windowSizeNote.setBounds (x, 514, w - 44, 34);   // two lines, inside the small window too
}

void SideMenuModal::showWindowSizeNote (bool shown)
{
    windowSizeNote.setVisible (shown);
}

//==============================================================================
void SideMenuModal::startScan()
{
    // "Remove" is disabled too, so the folder cannot change while a scan runs.
    setFolderButton.setEnabled (false);
    removeFolderButton.setEnabled (false);
    scanButton.setEnabled (false);

    // Only an absolute path counts as a custom folder: "None" or a relative text passes
    // juce::File(), and the scan then covers the default folders only.
    scanner.startScan (juce::File::isAbsolutePath (customPluginFolder) ? juce::File (customPluginFolder) : juce::File());
}

void SideMenuModal::stopScan()
{
    scanner.stopScan();
}

void SideMenuModal::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Only the scanner is listened to here; any other broadcaster is ignored.
    if (source != &scanner)
        return;

    scanStatusLabel.setText (scanner.getStatusText(), juce::dontSendNotification);

    // An empty text: the scan has ended.
    if (scanner.getStatusText().isEmpty())
    {
        setFolderButton.setEnabled (true);
        scanButton.setEnabled (true);
        updateRemoveButton();
    }
}

void SideMenuModal::buttonClicked (juce::Button* button)
{
    if (button == &openManualButton)
    {
        openManual();
    }
    else if (button == &scanButton)
    {
        startScan();
    }
    else if (button == &setFolderButton)
    {
        // The chooser answers asynchronously, so the menu may be gone by then; the SafePointer
        // turns to null in that case and the result is dropped.
        juce::Component::SafePointer<SideMenuModal> safeThis (this);
        UserPrompts::chooseFolder (folderChooser, *this, folderChooserTitle,
                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                   [safeThis] (const juce::File& folder)
                                   {
                                       // A cancelled choice gives juce::File(), which leaves the
                                       // current folder as it is.
                                       if (safeThis != nullptr && folder != juce::File())
                                           safeThis->setCustomFolder (folder.getFullPathName());
                                   });
    }
    else if (button == &removeFolderButton)
    {
        // Setting noFolder also triggers a rescan, now of the default folders only.
        setCustomFolder (noFolder);
    }
    else if (button == &showTooltipsToggle)
    {
        writeDisplaySetting ("showTooltips", showTooltipsToggle.getToggleState());
    }
    else if (button == &forceCollapseToggle)
    {
        writeDisplaySetting ("forceCollapse", forceCollapseToggle.getToggleState());
    }
    else if (button == &showErrorLogButton)
    {
        const auto log = processor.getErrorLogFile();
        // The launcher fills in the outcome handle only when it could start the program;
        // watchLaunch then waits for its result.
        int outcome = -1;
        if (DesktopLauncher::revealFile (log, &outcome))
            watchLaunch (outcome, "show the error log", log);
        else
            reportNotOpened ("show the error log", log);
    }

    updateRemoveButton();
}

void SideMenuModal::setCustomFolder (const juce::String& pathOrNone)
{
    // The path is stored and saved before the scan starts, so the setting outlasts a scan that
    // stops early, and repaint shows the new path at once.
    customPluginFolder = pathOrNone;
    processor.getSettings().getUserSettings()->setValue (SettingsFile::customPluginFolderKey, pathOrNone);
    saveSettings();
    repaint();
    startScan();
    updateRemoveButton();
}

void SideMenuModal::writeDisplaySetting (const char* key, bool value)
{
    // The setting is written before the change message, so the window reads the new value when it
    // applies the settings.
    processor.getSettings().getUserSettings()->setValue (key, value);
    saveSettings();
    sendChangeMessage();
}

void SideMenuModal::saveSettings()
{
    // The box shows the choice either way; the user learns that it will not
    // last, and why. The value stays and goes with the next save that works.
    const auto saved = processor.getSettings().saveIfNeeded();
    if (saved.failed())
        processor.getNotifications().showError (saved.getErrorMessage());
}

void SideMenuModal::openManual()
{
    const auto manual = DataFolders::getManualFile();

    // A missing manual gets a message box instead of a launch attempt, and the menu stays open.
    if (! DesktopLauncher::isRegularFile (manual))
    {
        UserPrompts::showMessageBox (juce::MessageBoxOptions()
                                         .withIconType (juce::MessageBoxIconType::NoIcon)
                                         .withTitle ("Manual Not Found")
                                         .withMessage ("Sorry, we can't find the manual at " + manual.getFullPathName()
                                                       + ". Please reinstall the plugin.")
                                         .withButton ("OK"),
                                     *this);
        return;
    }

    int outcome = -1;
    if (! DesktopLauncher::openFile (manual, &outcome))
    {
        // The menu stays open under the message, as when the manual is missing.
        reportNotOpened ("open the manual", manual);
        return;
    }

    watchLaunch (outcome, "open the manual", manual);

    // The window closes the menu.
    if (sideMenuButton != nullptr)
        sideMenuButton->triggerClick();
}

void SideMenuModal::watchLaunch (int outcome, const juce::String& action, const juce::File& file)
{
    // The callback runs on the message thread while this menu lives: the
    // watcher is its member.
    launchOutcomes.watch (outcome, [this, action, file] (int exitCode) { reportNotOpened (action, file, exitCode); });
}

void SideMenuModal::reportNotOpened (const juce::String& action, const juce::File& file, int exitCode)
{
    // Without the desktop's help the user can still go there: the message names
    // the whole path.
    const juce::String program (DesktopLauncher::programName);
    // For example, with an exit code of 2 and the action "show the error log" the text reads
    // "<program> could not show the error log (exit code 2)". An exit code of 0 means no program
    // result, and the text then depends on whether the program can be found at all.
    const auto reason = exitCode != 0 ? program + " could not " + action + " (exit code " + juce::String (exitCode) + ")"
                      : DesktopLauncher::isProgramAvailable() ? program + " did not start to " + action
                                                              : "No " + program + " (xdg-utils) to " + action;

    processor.getNotifications().showError (reason + ". Open it by hand: " + file.getFullPathName());
}

void SideMenuModal::updateRemoveButton()
{
    // The comparison is with the literal "None", the same value setCustomFolder stores for no
    // folder.
    removeFolderButton.setEnabled (customPluginFolder != noFolder);
}
