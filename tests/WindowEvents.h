#pragma once

/** For host-level tests that open the plug-in's window: waits until the X
    server has dealt with everything asked of it so far (so every event it sends
    about that has arrived), then runs those events and, over three rounds, the
    messages they posted (an event handled in one round may post a message that
    runs only in the next). False when the message loop did not get there. */
bool dealWithPendingWindowEvents();
