/*
 * Gives tests a desktop component whose peer is built here rather than by the platform.
 * addToDesktop in the constructor asks createNewPeer for one, and the returned Peer keeps only a
 * rectangle of bounds and answers every other window query with a fixed value. Coordinates convert
 * by offsetting by that rectangle's position, and repaint requests are dropped, so paint runs only
 * when a test calls it directly. The destructor takes the component off the desktop.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A top-level component whose window exists only in this process: shown
    with it, and always holding the keyboard focus as far as the framework can
    tell. Which component of it has the focus then depends on the code under
    test alone, never on a display that other tests share or on a window
    manager. */
class InProcessWindow  : public juce::Component
{
public:
    InProcessWindow()
    {
        setOpaque (true);
        /* Style flags 0 reach createNewPeer unchanged, so the Peer starts with no window styles;
           it lives until removeFromDesktop. */
        addToDesktop (0);
        setVisible (true);
    }

    ~InProcessWindow() override
    {
        /* Done here, while this class's createNewPeer override and the Peer type still exist. */
        removeFromDesktop();
    }

    void paint (juce::Graphics& g) override   { g.fillAll (juce::Colours::black); }

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return new Peer (*this, styleFlags);
    }

private:
    class Peer  : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& owner, int styleFlags)  : juce::ComponentPeer (owner, styleFlags) {}

        /* The native handle is always null, so no window outside this process is ever made or
           shown. */
        void* getNativeHandle() const override                                   { return nullptr; }
        void setVisible (bool) override                                          {}
        void setTitle (const juce::String&) override                             {}
        /* Bounds are stored as given: after setBounds at (100, 50), localToGlobal maps local (10,
           10) to (110, 60). */
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override    { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override                          { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override         { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override         { return p - bounds.getPosition().toFloat(); }
        using juce::ComponentPeer::localToGlobal;
        using juce::ComponentPeer::globalToLocal;
        void setMinimised (bool) override                                        {}
        bool isMinimised() const override                                        { return false; }
        void setFullScreen (bool) override                                       {}
        bool isFullScreen() const override                                       { return false; }
        void setIcon (const juce::Image&) override                               {}
        /* Hit tests use the rectangle moved to origin zero, so a point is inside when 0 <= x <
           width and 0 <= y < height, whatever the position. */
        bool contains (juce::Point<int> p, bool) const override                  { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override                { return {}; }
        juce::BorderSize<int> getFrameSize() const override                      { return {}; }
        bool setAlwaysOnTop (bool) override                                      { return true; }
        void toFront (bool) override                                             {}
        void toBehind (juce::ComponentPeer*) override                            {}
        /* With this fixed true and grabFocus doing nothing, only the components themselves decide
           which of them holds focus. */
        bool isFocused() const override                                          { return true; }
        void grabFocus() override                                                {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void repaint (const juce::Rectangle<int>&) override                      {}
        void performAnyPendingRepaintsNow() override                             {}
        void setAlpha (float) override                                           {}
        juce::StringArray getAvailableRenderingEngines() override                { return { "Software" }; }

    private:
        juce::Rectangle<int> bounds;
    };

    JUCE_DECLARE_NON_COPYABLE (InProcessWindow)
};
