/*
 * Kills a separate program in the middle of database work and then opens the library it left
 * behind. The child creates a marker file when it has reached the point of interest; the test
 * waits for that, kills it, and confirms how it ended before touching the database. Rows from
 * finished work must be present, those from unfinished work absent, and the file intact.
 */
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3Tunestack.h"
#include "tests/platform/medialib/MedialibTestSupport.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;
using namespace platform::medialib;
using medialibtest::scalar;

namespace {

class SV3CrashRecoveryTest : public medialibtest::LibraryFolder {};

TEST_F(SV3CrashRecoveryTest, AWriterKilledInsideATransactionLeavesTheLastCommit) {
    const std::string marker = dir_.file("writer.ready");
    testsupport::Process::Launch launch;
    // The number given to the child is the number of items expected to survive.
    launch.argv = {testsupport::builtProgram("tests/platform/medialib/medialib_child"),
                   "crash-write", libraryPath(), "5", marker};
    launch.env = testsupport::environmentWith({});
    auto started = testsupport::Process::start(launch);
    ASSERT_TRUE(started.ok());
    auto writer = std::move(started.value());
    // Killing before the marker appears could hit the child before its committed work is done.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ::access(marker.c_str(), F_OK) == 0; }));
    // SIGKILL cannot be caught, so the child gets no chance to roll back or close the database
    // itself.
    writer->kill(SIGKILL);
    // SIGKILL is 9, so the status is 137. It shows that the child died from the signal and did not
    // exit by itself first.
    EXPECT_EQ(writer->wait(std::chrono::seconds(10)), 128 + SIGKILL);

    SV3Tunestack::disableAutomaticDatabaseValidation();
    // Opened only once the child is gone, so what is read is what the next start of a program
    // would find.
    auto library = SV3Tunestack::initWithPath(libraryPath());
    Error error;
    ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
    library->databaseConnectionAllowingWrites(true, [](SV3DatabaseConnection& c) {
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM item"), 5);
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM item WHERE title = 'committed 5'"), 1);
        // SQLite answers this check with a single row saying ok when it finds no damage, and with
        // descriptions of the problems otherwise.
        auto check = c.executeQuery("PRAGMA integrity_check")->arrayRepresentation();
        ASSERT_EQ(check.size(), 1u);
        EXPECT_EQ(check[0].asArray().at(0).asString(), "ok");
    });
}

TEST_F(SV3CrashRecoveryTest, AnImportKilledBeforeFinishLeavesNoneOfItsSessionsRows) {
    const std::string marker = dir_.file("importer.ready");
    testsupport::Process::Launch launch;
    launch.argv = {testsupport::builtProgram("tests/platform/medialib/medialib_child"),
                   "crash-import", libraryPath(), "3", marker};
    launch.env = testsupport::environmentWith({});
    auto started = testsupport::Process::start(launch);
    ASSERT_TRUE(started.ok());
    auto importer = std::move(started.value());
    // The marker tells that the importer has reached the stage at which it is to be killed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return ::access(marker.c_str(), F_OK) == 0; }));
    importer->kill(SIGKILL);
    EXPECT_EQ(importer->wait(std::chrono::seconds(10)), 128 + SIGKILL);

    SV3Tunestack::disableAutomaticDatabaseValidation();
    auto library = SV3Tunestack::initWithPath(libraryPath());
    Error error;
    ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
    library->databaseConnectionAllowingWrites(true, [](SV3DatabaseConnection& c) {
        // Three finished items must appear consistently: three item rows, three store rows with
        // sync ids 1 to 3, and three revisions of entity type 0.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM item"), 3);
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM item_store WHERE sync_id BETWEEN 1 AND 3"), 3);
        // Looks for leftovers by title, so a failure here points at rows of the killed session.
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM item WHERE title LIKE 'unfinished%'"), 0);
        EXPECT_EQ(scalar(c, "SELECT COUNT(*) FROM entity_revision WHERE entity_type = 0"), 3);
        auto check = c.executeQuery("PRAGMA integrity_check")->arrayRepresentation();
        ASSERT_EQ(check.size(), 1u);
        EXPECT_EQ(check[0].asArray().at(0).asString(), "ok");
    });
}

} // namespace
