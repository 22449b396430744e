#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>
#include <functional>
#include <initializer_list>

/** Keeps a control and a parameter in step, as the framework's
    juce::ParameterAttachment does, without ever locking or posting on the
    thread that changes the parameter.

    Why: hosts deliver automation on their audio thread, and the framework's
    attachment, called there, asks the message manager which thread it is on
    (a mutex) and posts a message (the message queue's lock, and now and then
    an allocation). Here a change on another thread only stores the value and
    raises a flag, and a timer of the window shows it; a change on the message
    thread (a gesture, a preset, a restore taking effect) is shown at once, as
    before. The message thread is the one that made the binding: the window is
    built there.
*/
class ParameterBinding  : private juce::AudioProcessorParameter::Listener,
                          private juce::Timer
{
public:
    /** `show` is called on the message thread with the parameter's value (in
        its own range) whenever the control should show it. */
    ParameterBinding (juce::RangedAudioParameter& parameter, std::function<void (float)> show,
                      juce::UndoManager* undoManager = nullptr);
    ~ParameterBinding() override;

    /** Shows the parameter's current value. */
    void sendInitialUpdate();

    /** A whole gesture for one new value (in the parameter's own range). */
    void setValueAsCompleteGesture (float newDenormalisedValue);

    void beginGesture();
    void setValueAsPartOfGesture (float newDenormalisedValue);
    void endGesture();

    /** Message thread: shows a value that came on another thread, if one did.
        The binding's timer calls it; tests may too. */
    void showPendingValue();

    /** Message thread: showPendingValue() of each; a view calls it when a
        restore made on another thread is in place, so its controls show it
        with the rest of the view. */
    static void showPendingValues (std::initializer_list<ParameterBinding*> bindings);

    /** How often the timer looks for a change made on another thread. */
    static constexpr int pollMilliseconds = 30;

private:
    void parameterValueChanged (int, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override   { showPendingValue(); }

    bool onMessageThread() const noexcept;
    void show (float normalisedValue);

    juce::RangedAudioParameter& parameter;
    juce::UndoManager* undoManager;
    std::function<void (float)> showValue;
    const juce::Thread::ThreadID messageThread;
    std::atomic<float> lastValue { 0.0f };
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE (ParameterBinding)
};
