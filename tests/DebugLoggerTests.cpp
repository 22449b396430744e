#include <gtest/gtest.h>

#include "core/platform/DebugLogger.h"
#include "TestEnvironment.h"

// The log stays open between lines; a user who deletes it or puts another file
// in its place still finds every later line in the file under that name.
TEST (DebugLogger, LinesAfterTheFileIsDeletedOrReplacedGoToTheFileOfThatName)
{
    ScopedTestFolders folders;
    ASSERT_TRUE (folders.home.createDirectory().wasOk());
    const auto file = folders.home.getChildFile ("log.txt");
    DebugLogger logger (file);

    logger.logMessage ("one");
    logger.logMessage ("two");
    EXPECT_EQ (file.loadFileAsString(), "one\r\ntwo\r\n");

    ASSERT_TRUE (file.deleteFile());
    logger.logMessage ("three");
    EXPECT_EQ (file.loadFileAsString(), "three\r\n");

    const auto other = file.getSiblingFile ("other.txt");
    ASSERT_TRUE (other.replaceWithText ("kept\r\n"));
    ASSERT_TRUE (other.moveFileTo (file));
    logger.logMessage ("four");
    EXPECT_EQ (file.loadFileAsString(), "kept\r\nfour\r\n");
}
