/*
 * Checks how the pool lends out connections: a single writer, a bounded number of readers, and
 * requests that wait when nothing is free. Tests of waiting run the request on its own thread,
 * watch waitingRequestCount until it is parked, and then let it go by a check-in or an unlock. A
 * borrowed connection has to be checked in before a thread waiting for it can be joined. The later
 * tests use a whole library and show how its calls join a transaction held by the same thread, and
 * what its delegate hears.
 */
#include "platform/medialib/SV3ConnectionPool.h"

#include "platform/log/LogSink.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3Tunestack.h"
#include "tests/platform/medialib/MedialibTestSupport.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace platform;
using namespace platform::medialib;
using medialibtest::scalar;

namespace {

class SV3ConnectionPoolTest : public medialibtest::LibraryFolder {
protected:
    void SetUp() override {
        // The table is made through the pool itself, so each test starts with one open, idle
        // writer.
        pool = std::make_unique<SV3ConnectionPool>(libraryPath());
        auto w = pool->connectionForWriting(true, false, false);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->executeUpdate("CREATE TABLE t (v INTEGER)"));
        pool->checkInDatabaseConnection(w);
    }
    // A request made on its own thread, which may wait in the pool.
    struct Request {
        // Read by the test while the request's thread may be setting it, hence atomic.
        std::atomic<bool> done{false};
        std::thread thread;
        // Destroying a std::thread that is still joinable ends the process, so a test that leaves
        // early is covered here. After a join in the test this does nothing.
        ~Request() {
            if (thread.joinable())
                thread.join();
        }
    };
    // Waits for the exact number of parked requests. Without it, a check that a request is not
    // done could pass merely because its thread had not started.
    void waitForWaiters(size_t n) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return pool->waitingRequestCount() == n; }));
    }
    std::unique_ptr<SV3ConnectionPool> pool;
};

// The library's log lines while it lives.
class LogLines {
public:
    LogLines() {
        // The sink holds a pointer to this object and may be called from the pool's other threads,
        // so the lines are kept under a mutex.
        log::setTestSink([this](const log::LogLine& line) {
            std::lock_guard lock(mutex_);
            if (line.name == "com.velbin.songvault")
                lines_.push_back(line.message);
        });
    }
    // Taken out before the members go, since the sink uses the mutex and the list.
    ~LogLines() { log::setTestSink({}); }
    // Counts lines, not occurrences: a line that holds the part twice adds one.
    size_t count(const std::string& part) {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        for (const auto& line : lines_)
            n += line.find(part) != std::string::npos;
        return n;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST_F(SV3ConnectionPoolTest, ASecondWriterWaitsUntilTheFirstIsCheckedIn) {
    auto first = pool->connectionForWriting(true, false, false);
    Request second;
    // Written on the other thread and read only after the join, so it needs no lock.
    SV3ConnectionPool::ConnectionPtr got;
    second.thread = std::thread([&] {
        got = pool->connectionForWriting(true, false, false);
        second.done = true;
    });
    waitForWaiters(1);
    EXPECT_FALSE(second.done);
    // This check-in is what frees the waiting thread, so it must come before the join.
    pool->checkInDatabaseConnection(first);
    second.thread.join();
    EXPECT_EQ(got, first) << "one writer";
    pool->checkInDatabaseConnection(got);
}

TEST_F(SV3ConnectionPoolTest, AReaderSeesTheLastCommitWhileTheWriterWorks) {
    auto writer = pool->connectionForWriting(true, false, false);
    // Runs outside a transaction, so it is committed at once; the second row stays invisible until
    // the pop below.
    ASSERT_TRUE(writer->executeUpdate("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(writer->pushTransaction());
    ASSERT_TRUE(writer->executeUpdate("INSERT INTO t VALUES (2)"));
    auto reader = pool->connectionForWriting(false, false, false);
    ASSERT_TRUE(reader);
    EXPECT_NE(reader, writer);
    // Counts only the first row, and it answers while the write transaction is open instead of
    // waiting for it.
    EXPECT_EQ(scalar(*reader, "SELECT COUNT(*) FROM t"), 1);
    EXPECT_FALSE(reader->executeUpdate("INSERT INTO t VALUES (3)")) << "readers do not write";
    ASSERT_TRUE(writer->popTransactionAndCommit(true));
    // The same reader now counts both rows, so its earlier query left no old snapshot in place.
    EXPECT_EQ(scalar(*reader, "SELECT COUNT(*) FROM t"), 2);
    pool->checkInDatabaseConnection(reader);
    pool->checkInDatabaseConnection(writer);
}

TEST_F(SV3ConnectionPoolTest, NothingIsHandedOutWhileLocked) {
    // The writer is idle after SetUp, so nothing but the lock can hold these requests back.
    pool->lock();
    Request reader;
    reader.thread = std::thread([&] {
        pool->checkInDatabaseConnection(pool->connectionForWriting(false, false, false));
        reader.done = true;
    });
    Request writer;
    writer.thread = std::thread([&] {
        pool->checkInDatabaseConnection(pool->connectionForWriting(true, false, false));
        writer.done = true;
    });
    // Both requests must be parked before the checks below mean anything.
    waitForWaiters(2);
    EXPECT_FALSE(reader.done);
    EXPECT_FALSE(writer.done);
    pool->unlock();
    reader.thread.join();
    writer.thread.join();
    EXPECT_TRUE(reader.done && writer.done);
}

TEST_F(SV3ConnectionPoolTest, CloseAndWaitWaitsForBusyConnectionsThenClosesAll) {
    auto writer = pool->connectionForWriting(true, false, false);
    auto reader = pool->connectionForWriting(false, false, false);
    Request close;
    // Closing blocks until the busy connections are back, so it needs its own thread. It counts as
    // a waiting request, which lets the test watch it.
    close.thread = std::thread([&] {
        pool->closeAllConnectionsAndWaitForBusyConnections(true);
        close.done = true;
    });
    waitForWaiters(1);
    pool->checkInDatabaseConnection(writer);
    // One of the two connections is back, yet the closing call must still be waiting for the
    // other.
    waitForWaiters(1);
    EXPECT_FALSE(close.done) << "the reader is still out";
    pool->checkInDatabaseConnection(reader);
    close.thread.join();
    EXPECT_TRUE(writer->isClosed());
    EXPECT_TRUE(reader->isClosed());
    // Closed connections are dropped from the lists, not kept as available ones.
    auto diagnostic = pool->generateDiagnostic();
    for (const char* key : {"availableWriters", "busyWriters", "availableReaders", "busyReaders"})
        EXPECT_TRUE(diagnostic[key].asArray().empty()) << key;
    // Closing does not end the pool: the next request opens a new connection.
    auto reopened = pool->connectionForWriting(true, false, false);
    ASSERT_TRUE(reopened);
    EXPECT_FALSE(reopened->isClosed());
    pool->checkInDatabaseConnection(reopened);
}

TEST_F(SV3ConnectionPoolTest, CloseWithoutWaitingClosesBusyOnesWhenTheyComeBack) {
    auto writer = pool->connectionForWriting(true, false, false);
    pool->closeAllConnections();
    EXPECT_FALSE(writer->isClosed()) << "its holder still uses it";
    EXPECT_TRUE(writer->executeUpdate("INSERT INTO t VALUES (1)"));
    // The close asked for earlier is carried out here, once the holder is finished.
    pool->checkInDatabaseConnection(writer);
    EXPECT_TRUE(writer->isClosed());
}

TEST_F(SV3ConnectionPoolTest, CheckInRollsBackATransactionLeftOpen) {
    LogLines logs;
    auto writer = pool->connectionForWriting(true, false, false);
    // Two levels are opened so that the check-in has to undo more than the innermost one.
    ASSERT_TRUE(writer->pushTransaction());
    ASSERT_TRUE(writer->pushTransaction());
    ASSERT_TRUE(writer->executeUpdate("INSERT INTO t VALUES (1)"));
    // Set so that the next holder can be checked for a leftover identifier.
    writer->setCurrentTransactionID(Uuid::random());
    pool->checkInDatabaseConnection(writer);
    // One line for the whole check-in, although two levels were open.
    EXPECT_EQ(logs.count("with a transaction still open; rolled it back"), 1u);

    auto next = pool->connectionForWriting(true, false, false);
    // There is one writer, so the next holder would inherit the depth, the identifier and the row
    // if the check-in had left them.
    EXPECT_FALSE(next->isInTransaction());
    EXPECT_FALSE(next->currentTransactionID());
    EXPECT_EQ(scalar(*next, "SELECT COUNT(*) FROM t"), 0);
    // The next holder's own work commits on its own.
    ASSERT_TRUE(next->pushTransaction());
    ASSERT_TRUE(next->executeUpdate("INSERT INTO t VALUES (2)"));
    ASSERT_TRUE(next->popTransactionAndCommit(true));
    pool->checkInDatabaseConnection(next);
    auto reader = pool->connectionForWriting(false, false, false);
    // The sum is 2 because only the second insert was committed; the rolled-back 1 would have made
    // it 3.
    EXPECT_EQ(scalar(*reader, "SELECT SUM(v) FROM t"), 2);
    pool->checkInDatabaseConnection(reader);
    EXPECT_EQ(logs.count("rolled it back"), 1u) << "a clean check-in says nothing";
}

TEST_F(SV3ConnectionPoolTest, ProfilingLogsStatementsOfConnectionsHandedOutAfterwards) {
    LogLines logs;
    // Opened before profiling is switched on, so the same connection coming back shows that the
    // level is applied at hand-out and not just at opening.
    auto idle = pool->connectionForWriting(false, false, false);
    pool->checkInDatabaseConnection(idle);
    pool->setConnectionsProfilingLevel(1);
    auto reader = pool->connectionForWriting(false, false, false);
    EXPECT_EQ(reader, idle);
    // The unusual number makes the statement easy to find by its full text in the log.
    scalar(*reader, "SELECT COUNT(*) FROM t WHERE v = 12345");
    pool->checkInDatabaseConnection(reader);
    EXPECT_EQ(logs.count("SQL profile: SELECT COUNT(*) FROM t WHERE v = 12345"), 1u);
    pool->setConnectionsProfilingLevel(0);
    reader = pool->connectionForWriting(false, false, false);
    scalar(*reader, "SELECT COUNT(*) FROM t WHERE v = 12345");
    pool->checkInDatabaseConnection(reader);
    // Still the one line from before, so the statement run at level 0 added none.
    EXPECT_EQ(logs.count("SQL profile"), 1u);
}

TEST_F(SV3ConnectionPoolTest, TheDiagnosticListsWritersAndReadersByState) {
    auto writer = pool->connectionForWriting(true, false, false);
    auto r1 = pool->connectionForWriting(false, false, false);
    // The first reader is still out, so the pool has to open a second one.
    auto r2 = pool->connectionForWriting(false, false, false);
    pool->checkInDatabaseConnection(r2);
    auto diagnostic = pool->generateDiagnostic();
    EXPECT_EQ(diagnostic["availableWriters"].asArray().size(), 0u);
    ASSERT_EQ(diagnostic["busyWriters"].asArray().size(), 1u);
    EXPECT_EQ(diagnostic["busyWriters"].asArray()[0].asString(), writer->description());
    EXPECT_EQ(diagnostic["busyReaders"].asArray().size(), 1u);
    EXPECT_EQ(diagnostic["availableReaders"].asArray().size(), 1u);
    pool->checkInDatabaseConnection(r1);
    pool->checkInDatabaseConnection(writer);
    diagnostic = pool->generateDiagnostic();
    EXPECT_EQ(diagnostic["availableWriters"].asArray().size(), 1u);
    // Both readers stay open after their return, ready for later requests.
    EXPECT_EQ(diagnostic["availableReaders"].asArray().size(), 2u);
}

TEST_F(SV3ConnectionPoolTest, ReadersAreBoundedAndWaitForOneToComeBack) {
    // A second pool on the same file with room for one reader, so the bound is reached at once.
    SV3ConnectionPool small(libraryPath(), 1);
    auto only = small.connectionForWriting(false, false, false);
    Request second;
    SV3ConnectionPool::ConnectionPtr got;
    second.thread = std::thread([&] {
        got = small.connectionForWriting(false, false, false);
        second.done = true;
    });
    // waitForWaiters watches the fixture's own pool, so this one is polled directly.
    ASSERT_TRUE(testsupport::waitUntil([&] { return small.waitingRequestCount() == 1; }));
    EXPECT_FALSE(second.done);
    small.checkInDatabaseConnection(only);
    second.thread.join();
    EXPECT_EQ(got, only);
    small.checkInDatabaseConnection(got);
}

// Only an open connection that nobody holds is handed out at once; otherwise the answer is
// none at once, with nothing opened.
TEST_F(SV3ConnectionPoolTest, AConnectionIfFreeIsOnlyAnOpenIdleOne) {
    using Pool = SV3ConnectionPool;
    // Leaves the pool with one open, idle connection of the chosen kind.
    auto openAndReturn = [](Pool& p, bool writing) {
        p.checkInDatabaseConnection(p.connectionForWriting(writing, false, false));
    };
    const struct {
        const char* name;
        bool writing;
        // Brings a new pool into the state under test before the request is made.
        std::function<void(Pool&)> before;
        bool handedOut;
    } cases[] = {
        {"the idle writer", true, [&](Pool& p) { openAndReturn(p, true); }, true},
        {"an idle reader", false, [&](Pool& p) { openAndReturn(p, false); }, true},
        {"no writer opened yet", true, [](Pool&) {}, false},
        {"no reader opened yet", false, [](Pool&) {}, false},
        {"the writer closed", true,
         [&](Pool& p) {
             openAndReturn(p, true);
             p.closeAllConnections();
         },
         false},
        {"the pool locked", true,
         [&](Pool& p) {
             // The connection is open and idle, so the lock alone makes the answer none.
             openAndReturn(p, true);
             p.lock();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own pool, so the writer opened in SetUp does not count as a free one
        // here.
        Pool fresh(libraryPath());
        c.before(fresh);
        auto got = fresh.connectionIfFree(c.writing, false);
        EXPECT_EQ(bool(got), c.handedOut);
        const char* busy = c.writing ? "busyWriters" : "busyReaders";
        // A refused request must leave no entry behind, and a granted one exactly one in the busy
        // list of its kind.
        EXPECT_EQ(fresh.generateDiagnostic()[busy].asArray().size(), got ? 1u : 0u);
        if (got)
            fresh.checkInDatabaseConnection(got);
    }
}

TEST_F(SV3ConnectionPoolTest, AConnectionIfFreeDoesNotWaitForTheHolder) {
    auto held = pool->connectionForWriting(true, false, false);
    EXPECT_FALSE(pool->connectionIfFree(true, false));
    // The refusal came at once and did not queue a request.
    EXPECT_EQ(pool->waitingRequestCount(), 0u);
    pool->checkInDatabaseConnection(held);
    auto again = pool->connectionIfFree(true, false);
    EXPECT_EQ(again, held) << "one writer";
    EXPECT_FALSE(pool->connectionIfFree(true, false)) << "handed out once";
    pool->checkInDatabaseConnection(again);
}

// The library's own calls on a thread that holds the writer thread-locally.
class SV3ThreadLocalWriterTest : public medialibtest::LibraryFolder {
protected:
    void SetUp() override {
        SV3Tunestack::disableAutomaticDatabaseValidation();
        library = SV3Tunestack::initWithPath(libraryPath());
        Error error;
        ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
    }
    std::shared_ptr<SV3Tunestack> library;
};

TEST_F(SV3ThreadLocalWriterTest, LibraryCallsJoinTheHeldTransactionAndRollBackWithIt) {
    auto& pool = library->connectionPool();
    // The last argument ties the writer to this thread, which is how the library calls below find
    // it.
    auto held = pool.connectionForWriting(true, false, true);
    ASSERT_TRUE(held->pushTransactionUsingBehaviorType(SV3TransactionBehaviorNestable));
    // Each of these would wait for the writer forever if it did not reuse the held one.
    ASSERT_TRUE(library->setValueForDatabaseProperty(Value("inside"), "SVTestKey"));
    EXPECT_EQ(library->valueForDatabaseProperty("SVTestKey").asString(), "inside")
        << "reads on the thread see the held transaction";
    // The block asks for no writes and still gets the held writer; comparing addresses shows that
    // it is the very same connection.
    bool sameConnection = false;
    library->databaseConnectionAllowingWrites(
        false, [&](SV3DatabaseConnection& c) { sameConnection = &c == held.get(); });
    EXPECT_TRUE(sameConnection);
    // The write through the library closed whatever level it opened, so only the one pushed here
    // remains.
    EXPECT_EQ(held->transactionDepth(), 1u);

    // Another thread does not get it.
    std::atomic<bool> otherGot{false};
    // The hold belongs to one thread, so a request from another waits as it would for any busy
    // writer.
    std::thread other([&] {
        auto c = pool.connectionForWriting(true, true, false);
        otherGot = true;
        pool.checkInDatabaseConnection(c);
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return pool.waitingRequestCount() == 1; }));
    EXPECT_FALSE(otherGot);

    ASSERT_TRUE(held->popTransactionAndCommit(false));
    // The other thread is waiting for this connection, so it can be joined only after this
    // check-in.
    pool.checkInDatabaseConnection(held);
    other.join();
    // The property was written inside the held transaction and vanished with its rollback, so the
    // library had not committed it separately.
    EXPECT_TRUE(library->valueForDatabaseProperty("SVTestKey").isNull());
}

// Keeps the order of the calls it receives, and the transaction identifier the connection carries
// at each begin.
class RecordingDelegate : public SV3TunestackDelegate {
public:
    void libraryDidBeginDatabaseTransactionWithConnection(SV3Tunestack&,
                                                          SV3DatabaseConnection& c) override {
        heard.push_back("begin");
        identifiers.push_back(c.currentTransactionID());
    }
    void libraryDidCommitDatabaseTransactionWithConnection(SV3Tunestack&,
                                                           SV3DatabaseConnection&) override {
        heard.push_back("commit");
    }
    void libraryDidRollbackDatabaseTransactionWithConnection(SV3Tunestack&,
                                                             SV3DatabaseConnection&) override {
        heard.push_back("rollback");
    }
    std::vector<std::string> heard;
    std::vector<std::optional<Uuid>> identifiers;
};

TEST_F(SV3ThreadLocalWriterTest, TheDelegateHearsOfRootsTheLibraryBeginsItself) {
    auto delegate = std::make_shared<RecordingDelegate>();
    library->setDelegate(delegate);
    // What the block returns decides between commit and rollback, and is also the result of the
    // call.
    EXPECT_TRUE(
        library->performDatabaseTransactionWithBlock([](SV3DatabaseConnection&) { return true; }));
    EXPECT_FALSE(
        library->performDatabaseTransactionWithBlock([](SV3DatabaseConnection&) { return false; }));
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"begin", "commit", "begin", "rollback"}));
    ASSERT_EQ(delegate->identifiers.size(), 2u);
    EXPECT_TRUE(delegate->identifiers[0]) << "an identifier to register the transaction under";

    // Inside a transaction someone else began, the library's block is only a savepoint.
    delegate->heard.clear();
    auto held = library->connectionPool().connectionForWriting(true, false, true);
    // Begun on the connection itself, not through the library, so neither this begin nor its
    // commit reaches the delegate.
    held->pushTransaction();
    EXPECT_TRUE(
        library->performDatabaseTransactionWithBlock([](SV3DatabaseConnection&) { return true; }));
    held->popTransactionAndCommit(true);
    library->connectionPool().checkInDatabaseConnection(held);
    EXPECT_TRUE(delegate->heard.empty());
}

} // namespace
