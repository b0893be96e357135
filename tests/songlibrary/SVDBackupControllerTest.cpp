// The backup controller on a device root of its own, with the clock held still: what two
// backups in one second leave, and where a restore writes when its archive was taken of
// another library.
#include "songlibrary/Daemon/backup/SVDBackupController.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/DevicePath.h"
#include "songlibrary/Daemon/service/SVDEnvironment.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;
using songvaultd::SVDBackupController;

class SVDBackupControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setDeviceRoot(dir.path());
        fs::create_directories(platform::DevicePath("/private/var/mobile/Media/First"));
        fs::create_directories(platform::DevicePath("/private/var/mobile/Media/Second"));
        clock->setWallNow(std::chrono::system_clock::from_time_t(1700000000));
    }
    static std::string library(const char* folder) {
        return platform::DevicePath(std::string("/private/var/mobile/Media/") + folder +
                                    "/Library.db");
    }
    static std::string backups() {
        return platform::DevicePath("/private/var/mobile/Media/Songvault/Backups");
    }
    // Runs the statements; the first column of the last row of the last one, as text.
    static std::string sql(const std::string& path, const std::string& statements) {
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        std::string result;
        sqlite3_exec(
            db, statements.c_str(),
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                return 0;
            },
            &result, nullptr);
        sqlite3_close(db);
        return result;
    }
    SVDBackupController controllerFor(const char* folder) const {
        return SVDBackupController(library(folder), backups(),
                                   songvaultd::SVDMediaLibraryPath(songvaultd::kSVDMediaRoot));
    }

    testsupport::TempDir dir{"svd-backup"};
    std::unique_ptr<platform::ManualClock> clock = platform::Clock::installManual();
};

// The second archive takes the first one's name and its place: one archive, the later state.
TEST_F(SVDBackupControllerTest, ASecondBackupInTheSameSecondReplacesTheFirst) {
    sql(library("First"), "CREATE TABLE t(n); INSERT INTO t VALUES (1)");
    auto controller = controllerFor("First");
    platform::Error error;
    ASSERT_TRUE(controller.performBackupWithError(&error)) << error.description();
    sql(library("First"), "INSERT INTO t VALUES (2)");
    ASSERT_TRUE(controller.performBackupWithError(&error)) << error.description();
    ASSERT_EQ(controller.backupFilenames().size(), 1u);
    EXPECT_EQ(controller.backupFilenames()[0],
              SVDBackupController::archiveFileName(library("First"),
                                                   platform::Date::fromUnix(1700000000)));
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(backups())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "no work folder or partial archive is left beside it";
    sql(library("First"), "DELETE FROM t");
    ASSERT_TRUE(controller.performRestoreFromLastBackupWithError(&error)) << error.description();
    EXPECT_EQ(sql(library("First"), "SELECT count(*) FROM t"), "2");
}

// The archive says where it was taken; the controller's own path does not move it.
TEST_F(SVDBackupControllerTest, ARestoreWritesWhereTheArchiveWasTaken) {
    sql(library("First"), "CREATE TABLE t(n); INSERT INTO t VALUES (1)");
    sql(library("Second"), "CREATE TABLE t(n)");
    platform::Error error;
    ASSERT_TRUE(controllerFor("First").performBackupWithError(&error)) << error.description();
    sql(library("First"), "DELETE FROM t");
    ASSERT_TRUE(controllerFor("Second").performRestoreFromLastBackupWithError(&error))
        << error.description();
    EXPECT_EQ(sql(library("First"), "SELECT count(*) FROM t"), "1");
    EXPECT_EQ(sql(library("Second"), "SELECT count(*) FROM t"), "0");
}

// Nothing to archive is a failure, and it costs no older archive its place.
TEST_F(SVDBackupControllerTest, ABackupOfNoFileFailsAndDeletesNothing) {
    sql(library("First"), "CREATE TABLE t(n)");
    auto controller = controllerFor("First");
    platform::Error error;
    ASSERT_TRUE(controller.performBackupWithError(&error));
    clock->setWallNow(std::chrono::system_clock::from_time_t(1700000001));
    ASSERT_TRUE(controller.performBackupWithError(&error));
    fs::remove(library("First"));
    clock->setWallNow(std::chrono::system_clock::from_time_t(1700000002));
    EXPECT_FALSE(controller.performBackupWithError(&error));
    EXPECT_EQ(error.code(), 4);
    EXPECT_EQ(controller.backupFilenames().size(), 2u);
}

} // namespace
