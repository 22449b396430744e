/*
 * Message thread: reserves one FIFO slot and stores the number, masked to seven bits.
 */
#include "LearnControllerQueue.h"

bool LearnControllerQueue::add (juce::uint8 controllerNumber)
{
    const auto scope = fifo.write (1);
    if (scope.blockSize1 + scope.blockSize2 == 0)
        return false;

    numbers[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = controllerNumber & 0x7f;
    return true;
}
