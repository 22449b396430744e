#pragma once

#include <gtest/gtest.h>

#include "core/plugin/Zelvanto3AudioProcessor.h"

/** Presses Generate on the calling thread, as host automation does, gives
    blocks (`processBlock`; the first lets the worker start) while the
    generation is under way, at most `maxBlocks` of them, and lets go again.
    Succeeds when exactly one new loop came in. */
template <typename ProcessBlock>
::testing::AssertionResult pressGenerate (Zelvanto3AudioProcessor& processor, int maxBlocks, ProcessBlock&& processBlock)
{
    auto* generate = processor.getValueTreeState().getParameter ("generate");
    const auto before = processor.getLoopStore().getHistorySize();
    generate->setValueNotifyingHost (generate->convertTo0to1 (1.0f));

    for (int b = 0; b < maxBlocks && processor.getLoopGenerator().isBusy(); ++b)
        processBlock();

    const auto finished = processor.getLoopGenerator().waitUntilIdle (10000);
    generate->setValueNotifyingHost (generate->convertTo0to1 (0.0f));

    if (! finished)
        return ::testing::AssertionFailure() << "the generation did not finish";

    const auto loops = processor.getLoopStore().getHistorySize() - before;
    if (loops != 1)
        return ::testing::AssertionFailure() << loops << " loops came in instead of one";

    return ::testing::AssertionSuccess();
}
