// The writer's database operations on a library file, with the clock in the test's hands.
#include "songlibrary/Daemon/operations/SVDDatabaseOperation.h"

#include "platform/dispatch/JXOperationQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/medialib/SVDatabaseOperationKeys.h"
#include "songlibrary/Daemon/service/SVWriterError.h"
#include "tests/songlibrary/SVDWriterFixture.h"
#include "tests/support/WaitUntil.h"

#include <future>
#include <sqlite3.h>

namespace svdtest {
namespace {

using namespace std::chrono_literals;
using songvaultd::SVDDatabaseOperation;

// Runs the writer's database operations against a real library file and reads each result back as
// an Outcome. A request goes through perform(), which submits it to the writer and turns the
// completion callback into a future the test can block on. To catch an operation at a chosen
// moment, the tests suspend the writer, hold SQLite's lock from a second connection or move a
// manual clock. The watchdog suite builds on the same fixture and adds a short transaction timeout
// and that clock.
struct Outcome {
    bool success;
    std::optional<platform::Error> error;
};

class SVDDatabaseOperationTest : public SVDWriterFixture {
protected:
    // The promise sits in a shared_ptr held by the callback, so it outlives this call however late
    // the answer comes. The operation must answer exactly once: a second set_value throws, and
    // without an answer get() blocks.
    std::future<Outcome> perform(uint64_t type, std::optional<platform::Dictionary> attributes,
                                 platform::Dictionary options = {}) {
        auto promise = std::make_shared<std::promise<Outcome>>();
        writer->performDatabaseOperation(
            type, libraryA, std::move(attributes), std::move(options), client(),
            [promise](bool ok, const std::optional<platform::Error>& error) {
                promise->set_value({ok, error});
            });
        return promise->get_future();
    }
};

TEST_F(SVDDatabaseOperationTest, ItsDescriptionNamesItsClassTypeAndAttributes) {
    auto operation = SVDDatabaseOperation::databaseOperationForType(1, libraryA, writer.get());
    ASSERT_TRUE(operation);
    operation->setAttributes(platform::Dictionary{{"k", platform::Value(int64_t(7))}});
    const std::string text = operation->description();
    // rfind with position 0 can match only at the start, so this is a starts-with test; the
    // address after 0x differs from run to run.
    EXPECT_EQ(text.rfind("<SVDTestDatabaseOperation 0x", 0), 0u) << text;
    EXPECT_NE(text.find(" operationType = Test Operation, attributes = "), std::string::npos)
        << text;
    EXPECT_NE(text.find("7"), std::string::npos) << text;
    EXPECT_EQ(SVDDatabaseOperation::typeName(0), "<Unknown Write Operation Type>");
}

// Downloaded assets yield to other work; every other type runs at its queue's service.
TEST_F(SVDDatabaseOperationTest, OnlyDownloadedAssetsRunAtUtility) {
    for (uint64_t type = 1; type <= 8; ++type) {
        auto operation =
            SVDDatabaseOperation::databaseOperationForType(type, libraryA, writer.get());
        ASSERT_TRUE(operation) << type;
        const auto qos = operation->qualityOfService();
        if (type == 8) {
            EXPECT_EQ(qos, platform::dispatch::QoS::Utility);
        } else {
            // An empty optional stands for no service of its own, which leaves the choice to the
            // queue.
            EXPECT_FALSE(qos) << type;
        }
    }
}

TEST_F(SVDDatabaseOperationTest, OneCancelledBeforeItRanAnswersCancelled) {
    // Suspending first keeps the operation from starting, so the cancellation below reaches it
    // before it has run.
    writer->setSuspended(true);
    auto outcome = perform(3, platform::Dictionary{});
    writer->cancelActiveTransactionForClient(client());
    writer->cancelAllActiveDatabaseOperationsAndWaitUntilFinished(false);
    // The writer must resume before get(), which blocks until the cancelled operation has
    // answered.
    writer->setSuspended(false);
    const Outcome done = outcome.get();
    EXPECT_FALSE(done.success);
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->code(), songvaultd::SVWriterErrorCancelled);
}

// Another connection holds the file's write lock, so the operation's work waits inside its
// run until the test has cancelled it: it answers cancelled and keeps nothing.
TEST_F(SVDDatabaseOperationTest, OneCancelledWhileItsStatementsRunAnswersCancelledAndKeepsNothing) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(libraryA->databasePath().c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would put it off until the first read or
    // write, and the operation could slip in before it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto statement = [](const char* sql) {
        return platform::Value(platform::Dictionary{
            {medialib::SVDatabaseStatementSQLKey, platform::Value(std::string(sql))}});
    };
    auto outcome =
        perform(3, platform::Dictionary{
                       {medialib::SVDatabaseOperationAttributeStatementsKey,
                        platform::Value(platform::Array{statement("INSERT INTO t VALUES (1)"),
                                                        statement("INSERT INTO t VALUES (2)")})}});
    // Finds the operation now executing, or null. The shared_ptr keeps it alive for cancel() even
    // if it leaves the queue in between.
    const auto running = [this] {
        for (const auto& operation : writer->databaseOperationQueue()->operations())
            if (operation->isExecuting())
                return operation;
        return std::shared_ptr<platform::dispatch::JXOperation>();
    };
    std::shared_ptr<platform::dispatch::JXOperation> operation;
    // Cancelling before the run has begun would only repeat the previous test, so the test waits
    // until the operation reports that it is executing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return (operation = running()) != nullptr; }));
    // Cancel comes before COMMIT: with the lock released first, both inserts could finish and the
    // operation would succeed.
    operation->cancel();
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const Outcome done = outcome.get();
    EXPECT_FALSE(done.success);
    ASSERT_TRUE(done.error);
    EXPECT_EQ(done.error->code(), songvaultd::SVWriterErrorCancelled);
    EXPECT_EQ(committedRows(libraryA), 0);
}

class SVDOperationWatchdogTest : public SVDDatabaseOperationTest {
protected:
    void SetUp() override {
        SVDDatabaseOperationTest::SetUp();
        // A timeout of ten makes the 35-second wait below outlast three of them.
        writer->setTransactionTimeout(10);
    }
    // The empty block synced onto the timer queue lets handlers already queued there run before
    // the test looks at their effects.
    void advance(platform::Clock::Duration d) {
        clock->advance(d);
        timerQueue->sync([] {});
    }
    // Installed while the fixture is constructed, so the manual clock is in place before SetUp
    // runs.
    std::unique_ptr<platform::ManualClock> clock = platform::Clock::installManual();
};

// Its transaction sits unused for three timeouts while the operation waits: it is the
// operation's, so the watchdog leaves it.
TEST_F(SVDOperationWatchdogTest, ATransactionInUseByAnOperationOutlivesTheWatchdog) {
    auto outcome =
        perform(1, platform::Dictionary{{medialib::SVDatabaseOperationAttributeTestWaitTimeInterval,
                                         platform::Value(35.0)}});
    // The operation must already be waiting on the clock; if time moved first, its 35 seconds
    // would start later and the two steps below would not reach their end.
    clock->waitForTimedWaiters(1);
    advance(30s);
    EXPECT_TRUE(delegate->all().empty());
    // 30 + 5 reaches the 35 seconds exactly, so the wait ends and the operation can answer.
    advance(5s);
    const Outcome done = outcome.get();
    EXPECT_TRUE(done.success) << (done.error ? done.error->description() : "");
    EXPECT_TRUE(writerIsFree(*libraryA));
}

} // namespace
} // namespace svdtest
