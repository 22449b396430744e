/*
 * Links one parameter to a display callback and to gesture-wrapped writes. A change heard on the
 * thread that built the binding is shown at once. A change from any other thread is left in two
 * atomics, which the timer turns into one show call every pollMilliseconds. Writes go through
 * beginGesture, setValueAsPartOfGesture and endGesture, or through setValueAsCompleteGesture for
 * all three.
 */
#include "ParameterBinding.h"

ParameterBinding::ParameterBinding (juce::RangedAudioParameter& p, std::function<void (float)> showFunction,
                                    juce::UndoManager* undo)
    : parameter (p),
      undoManager (undo),
      showValue (std::move (showFunction)),
      messageThread (juce::Thread::getCurrentThreadId())
{
    parameter.addListener (this);
    startTimer (pollMilliseconds);
}

ParameterBinding::~ParameterBinding()
{
    stopTimer();
    parameter.removeListener (this);
}

bool ParameterBinding::onMessageThread() const noexcept
{
    // The thread's id, not the message manager's answer: that one takes a lock.
    return juce::Thread::getCurrentThreadId() == messageThread;
}

void ParameterBinding::sendInitialUpdate()
{
    // Clearing the flag stops the timer from later showing an older value over this one.
    pending = false;
    show (parameter.getValue());
}

void ParameterBinding::parameterValueChanged (int, float newValue)
{
    // The value is stored before the flag is raised, so a reader that sees the flag also finds a
    // value. Several changes between two ticks show only the latest.
    lastValue = newValue;

    if (onMessageThread())
    {
        pending = false;
        show (newValue);
    }
    else
    {
        pending = true;
    }
}

void ParameterBinding::showPendingValue()
{
    // Testing and clearing in one step means a change arriving just after still raises the flag
    // for the next tick.
    if (pending.exchange (false))
        show (lastValue.load());
}

void ParameterBinding::showPendingValues (std::initializer_list<ParameterBinding*> bindings)
{
    for (auto* binding : bindings)
        binding->showPendingValue();
}

void ParameterBinding::show (float normalisedValue)
{
    // The callback receives the value in the parameter's own range; for a linear range of 0 to 10,
    // a normalised 0.5 arrives as 5.
    if (showValue != nullptr)
        showValue (parameter.convertFrom0to1 (normalisedValue));
}

void ParameterBinding::setValueAsCompleteGesture (float newDenormalisedValue)
{
    const auto newValue = parameter.convertTo0to1 (newDenormalisedValue);
    // An unchanged value opens no gesture and starts no undo transaction.
    if (parameter.getValue() == newValue)
        return;

    beginGesture();
    parameter.setValueNotifyingHost (newValue);
    endGesture();
}

void ParameterBinding::beginGesture()
{
    // The undo manager, if one was given, starts a new transaction before the gesture opens.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    parameter.beginChangeGesture();
}

void ParameterBinding::setValueAsPartOfGesture (float newDenormalisedValue)
{
    const auto newValue = parameter.convertTo0to1 (newDenormalisedValue);
    // Equal values are skipped, so a drag that stays put sends the host nothing.
    if (parameter.getValue() != newValue)
        parameter.setValueNotifyingHost (newValue);
}

void ParameterBinding::endGesture()
{
    parameter.endChangeGesture();
}
