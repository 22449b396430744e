#pragma once

#include <gtest/gtest.h>
#include <string>

/** Death tests here start the child as a new run of the test program, for as
    long as this lives. A forked copy would share this process's message queue
    and take messages meant for it, after which this process waits for them for
    ever. The child runs the test from its start up to the death statement, so
    what the test prepares must come out the same in both. */
struct ChildIsANewProcess
{
    ChildIsANewProcess()   { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
    ~ChildIsANewProcess()  { GTEST_FLAG_SET (death_test_style, previous); }
    const std::string previous = GTEST_FLAG_GET (death_test_style);
};
