/*
 * Logs messages through a ZULSQLogging schema attached to an in-memory SQLite file, then checks
 * with plain SQL which rows, name tables and cache entries result. The fixture gives each test its
 * own database, and its query helpers run on the same file the schema writes to. Two tests drive
 * the trimming of old rows, which may finish after logLevel has returned, so they poll for the
 * expected lowest row id before they count.
 */
#include "calendarsync/ZULLog.h"
#include "calendarsync/ZULSQException.h"
#include "calendarsync/ZULSQFile.h"
#include "calendarsync/ZULSQLogging.h"
#include "calendarsync/ZULSQStatement.h"
#include "platform/foundation/DevicePath.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

namespace {

class ZULSQLoggingTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setDeviceRoot(root_.path()); }
    // The flag is set through a static call and not on a fixture member, so it is put back here
    // lest it carry over into the next test.
    void TearDown() override { ZULLog::setObfuscate(false); }
    void attach(const std::shared_ptr<ZULSQLogging>& schema) { file_->addSchema(schema); }

    int64_t count(const std::string& sql) {
        // Stays -1 when the query yields no row, which keeps a failed query from passing for a
        // count of 0.
        int64_t n = -1;
        file_->parseSqlAndRun(sql, [&](ZULSQStatement& s) {
            if (s.step() == SQLITE_ROW)
                n = int64_t(s.fetchUint64());
            return SQLITE_OK;
        });
        return n;
    }

    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        file_->parseSqlAndRun(sql, [&](ZULSQStatement& s) {
            int code;
            while ((code = s.step()) == SQLITE_ROW) {
                out.push_back(s.fetchString().value_or("<null>"));
                // Each row is read from its first column, so the fetch position has to go back
                // before the next step.
                s.resetFetchCursor();
            }
            // Hands the last step code back to parseSqlAndRun: SQLITE_DONE after a full result,
            // otherwise the error that ended the loop.
            return code;
        });
        return out;
    }

    // Declared before file_, so the directory is destroyed after the database object.
    testsupport::TempDir root_{"zulsqlog"};
    std::shared_ptr<ZULSQFile> file_ = ZULSQFile::createWithPath(":memory:");
};

TEST_F(ZULSQLoggingTest, AnnotationsAreStrippedAndTheCleanFormatCached) {
    auto log = std::make_shared<ZULSQLogging>("com.velbin.agendakitsync", "daemon");
    attach(log);
    const std::string annotated = "Saved %{public}@ of %{private}@ (%d%%)";
    log->logLevel(5, "/src/JAVEventStore.cpp", 12, "save", 1.25, annotated,
                  std::string("Dentist"), std::string("Home"), 50);
    EXPECT_EQ(column("SELECT message FROM log_messages"),
              std::vector<std::string>{"Saved Dentist of Home (50%)"});
    // The cache is keyed by the annotated text and holds a format, not output: %% is still doubled
    // here, while the stored message has a single percent sign after 50.
    EXPECT_EQ(log->cachedFormat(annotated), "Saved %@ of %@ (%d%%)");
    EXPECT_EQ(column("SELECT subsystem || '|' || category || '|' || file || '|' || line || '|' || "
                     "function || '|' || monotime FROM log_messages_ex"),
              std::vector<std::string>{"com.velbin.agendakitsync|daemon|JAVEventStore.cpp|12|save|1.25"});
}

TEST_F(ZULSQLoggingTest, PathsWithOneBaseNameShareAFilenamesRow) {
    auto log = std::make_shared<ZULSQLogging>("s", "c");
    attach(log);
    log->logLevel(5, "/a/Store.cpp", 1, "f", 0, "one");
    log->logLevel(5, "/b/Store.cpp", 2, "f", 0, "two");
    EXPECT_EQ(count("SELECT count(*) FROM filenames"), 1);
    auto a = log->cachedFile("/a/Store.cpp");
    auto b = log->cachedFile("/b/Store.cpp");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->basename, "Store.cpp");
    // Both full paths have their own cache entry, but the entries carry the same index because the
    // base names are equal.
    EXPECT_EQ(a->index, b->index);
    EXPECT_EQ(count("SELECT count(DISTINCT file) FROM log_messages"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM functions"), 1);
}

TEST_F(ZULSQLoggingTest, AMessageWithoutCategoryIsMissingFromTheView) {
    auto log = std::make_shared<ZULSQLogging>("s", std::nullopt);
    attach(log);
    log->logLevel(5, "/a/x.cpp", 1, "f", 0, "uncategorised");
    EXPECT_EQ(count("SELECT count(*) FROM log_messages"), 1);
    // A missing category is stored as -1. The row is kept in the table, yet the view does not
    // return it, so a query on log_messages_ex alone would miss the message.
    EXPECT_EQ(count("SELECT count(*) FROM log_messages WHERE category = -1"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM log_messages_ex"), 0);
}

TEST_F(ZULSQLoggingTest, UserVersionAndAReopenClearsTheNameCaches) {
    auto log = std::make_shared<ZULSQLogging>("s", "c");
    attach(log);
    EXPECT_EQ(count("PRAGMA user_version"), 1);
    log->logLevel(5, "/a/x.cpp", 1, "f", 0, "m");
    ASSERT_TRUE(log->cachedFile("/a/x.cpp"));
    // A second call on the attached schema plays the part of a reopen; the cached file entry from
    // the message above must be gone afterwards.
    log->createTables();
    EXPECT_FALSE(log->cachedFile("/a/x.cpp"));
}

TEST_F(ZULSQLoggingTest, FortyThousandMessagesLeaveTheRowsFrom9001) {
    auto facility = ZULLog::facilityWithSubsystem("com.velbin.agendakitsync", "daemon");
    auto log = facility->zulSqSchema();
    ASSERT_TRUE(log);
    attach(log);
    for (int i = 1; i <= 40000; ++i)
        log->logLevel(5, "/a/x.cpp", i, "f", 0, "message %d", i);
    // The last trim (after message 39001) runs in the background.
    EXPECT_TRUE(testsupport::waitUntil([&] { return count("SELECT min(rowid) FROM log_messages") == 9001; },
                                       std::chrono::seconds(20)));
    // Rows 9001 to 40000 remain, which is 31000. The cut-off lies 30000 below the message that
    // started the trim: 39001 - 30000 = 9001.
    EXPECT_EQ(count("SELECT count(*) FROM log_messages"), 40000 - 9000);
    EXPECT_EQ(count("SELECT max(rowid) FROM log_messages"), 40000);
}

TEST_F(ZULSQLoggingTest, FirstMessageTrimsNothingWhileFewRowsExist) {
    auto log = std::make_shared<ZULSQLogging>("s", "c");
    log->setTrimProbabilityDenominator(2);
    log->setTrimAmount(1);
    attach(log);
    log->logLevel(5, "/a/x.cpp", 1, "f", 0, "one"); // trims with cut-off 0
    log->logLevel(5, "/a/x.cpp", 2, "f", 0, "two");
    log->logLevel(5, "/a/x.cpp", 3, "f", 0, "three"); // trims rows below 2
    // The cut-off is the row id less the trim amount, 3 - 1 = 2, and row 2 itself stays. Only row
    // 1 goes, which leaves two rows.
    EXPECT_TRUE(testsupport::waitUntil([&] { return count("SELECT min(rowid) FROM log_messages") == 2; },
                                       std::chrono::seconds(20)));
    EXPECT_EQ(count("SELECT count(*) FROM log_messages"), 2);
}

} // namespace
