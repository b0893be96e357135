// The writer on its own, with a manual clock: who may use a transaction, how the writer ends
// transactions by itself, and what a connection carries when it comes back.
#include "platform/dispatch/ManualClock.h"
#include "platform/prefs/Preferences.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "songlibrary/Daemon/service/SVWriterError.h"
#include "tests/songlibrary/SVDWriterFixture.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace svdtest {
namespace {

using namespace std::chrono_literals;
namespace W = songvaultd::SVWriterWords;

// Drives the writer with the fixture's clients, two libraries and a recording delegate, then looks
// at what is left: which identifiers it still knows, whether a library's writing connection is
// free, and how many rows were committed. A begin takes a connection, requests name the
// transaction's identifier together with the client that holds it, and an end, a cancel, a reset
// or the watchdog gives the connection back. The watchdog tests use a manual clock, so firings
// come only when a test moves the time.
class SVDSongvaultWriterTest : public SVDWriterFixture {};

TEST_F(SVDSongvaultWriterTest, AConnectionThatEndedBeginsNothingAndLeavesTheWriterFree) {
    platform::Error error;
    // client(false) stands for a caller whose connection has ended. The begin returns null and
    // fills the error, and the last check shows that it kept no connection.
    EXPECT_FALSE(writer->beginTransactionForLibrary(libraryA, client(false), 0, &error));
    EXPECT_EQ(error.domain(), songvaultd::SVWriterErrorDomain);
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.localizedDescription(), W::kNoWriterConnection);
    EXPECT_TRUE(writerIsFree(*libraryA));
}

// Another caller's identifier reads as unknown, and its transaction goes on untouched.
TEST_F(SVDSongvaultWriterTest, AnotherClientsTransactionIsUnknownToItsRequests) {
    auto owner = client();
    auto other = client();
    auto t = begin(libraryA, owner);
    ASSERT_EQ(update(t, owner, "INSERT INTO t VALUES (1)").code(), 0);

    platform::Error error = update(t, other, "INSERT INTO t VALUES (2)");
    EXPECT_EQ(error.code(), 200);
    EXPECT_EQ(error.localizedDescription(),
              "Attempted to execute update without a valid transaction (transaction ID = " +
                  t->identifier().string() +
                  "). You must start a transaction first before executing an update.");
    // Cleared so that the 200 of the refused update cannot pass for the answer to the query.
    error = {};
    EXPECT_TRUE(
        writer->executeQuery("SELECT n FROM t", {}, {}, t->identifier(), other, &error).empty());
    EXPECT_EQ(error.code(), 200);
    error = {};
    EXPECT_FALSE(writer->endTransaction(t->identifier(), true, other, &error));
    EXPECT_EQ(error.localizedDescription(), "A connection with the transaction ID " +
                                                t->identifier().string() + " could not be found.");

    // The refused commit did not end the transaction, so the owner can still commit. One row is
    // counted, because the other client's insert never ran.
    ASSERT_TRUE(writer->endTransaction(t->identifier(), true, owner, &error));
    EXPECT_EQ(committedRows(libraryA), 1);
}

// One left open would hold its library's only writer for good.
TEST_F(SVDSongvaultWriterTest, CancellingForAClientRollsBackEveryTransactionItHolds) {
    auto dying = client();
    auto survivor = client();
    auto a = begin(libraryA, dying);
    auto b = begin(libraryB, dying);
    // Option 2 is the read-only bit (the watchdog table below calls 3 "read-only, not
    // terminable"), so this begin goes through although b holds the writing connection of
    // libraryB.
    auto kept = begin(libraryB, survivor, 2);
    ASSERT_EQ(update(a, dying, "INSERT INTO t VALUES (1)").code(), 0);
    ASSERT_EQ(update(b, dying, "INSERT INTO t VALUES (1)").code(), 0);

    writer->cancelActiveTransactionForClient(dying);
    EXPECT_FALSE(writer->transactionForIdentifier(a->identifier()));
    EXPECT_FALSE(writer->transactionForIdentifier(b->identifier()));
    EXPECT_TRUE(writer->transactionForIdentifier(kept->identifier()));
    EXPECT_TRUE(writerIsFree(*libraryA));
    // The writing connection of libraryB is free even though the survivor's transaction on that
    // library is still open.
    EXPECT_TRUE(writerIsFree(*libraryB));
    EXPECT_EQ(committedRows(libraryA), 0);
    EXPECT_EQ(committedRows(libraryB), 0);
    EXPECT_TRUE(delegate->all().empty()) << "a client that went away is told nothing";
}

// The connection goes back to the pool without the writer rolling it back; the next holder
// must not inherit the work.
TEST_F(SVDSongvaultWriterTest, CancelAllEndsWith900AndTheConnectionComesBackRolledBack) {
    auto who = client();
    auto t = begin(libraryA, who);
    ASSERT_EQ(update(t, who, "INSERT INTO t VALUES (1)").code(), 0);

    writer->cancelAllActiveTransactions();
    auto terminated = delegate->all();
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0].identifier, t->identifier());
    EXPECT_EQ(terminated[0].code, 900);
    EXPECT_EQ(terminated[0].words, W::kCancelledAllTransactions);
    // The ended transaction's identifier stays unusable, even for the client that held it.
    EXPECT_EQ(update(t, who, "INSERT INTO t VALUES (2)").code(), 200);

    // Takes the writing connection of the same library again. If the first row were still pending
    // on it, this commit would carry it along and the count would be 2.
    auto next = begin(libraryA, who);
    ASSERT_EQ(update(next, who, "INSERT INTO t VALUES (3)").code(), 0);
    platform::Error error;
    ASSERT_TRUE(writer->endTransaction(next->identifier(), true, who, &error))
        << error.description();
    EXPECT_EQ(committedRows(libraryA), 1) << "only the next holder's row is committed";
}

TEST_F(SVDSongvaultWriterTest, ResetEndsEveryTransactionAndLeavesTheWritersFree) {
    auto who = client();
    auto a = begin(libraryA, who);
    // Option 1 makes b not terminable, which keeps the watchdog from ending it; reset ends it all
    // the same.
    auto b = begin(libraryB, who, 1);
    ASSERT_EQ(update(a, who, "INSERT INTO t VALUES (1)").code(), 0);
    writer->reset();
    EXPECT_FALSE(writer->transactionForIdentifier(a->identifier()));
    EXPECT_FALSE(writer->transactionForIdentifier(b->identifier()));
    // Both ends are reported to the delegate, unlike those made for a client that went away.
    EXPECT_EQ(delegate->all().size(), 2u);
    EXPECT_TRUE(writerIsFree(*libraryA));
    EXPECT_TRUE(writerIsFree(*libraryB));
    EXPECT_EQ(committedRows(libraryA), 0);
}

// A client may send requests of one transaction side by side; its one connection serves
// them one at a time, and cancel-all waits for the one under way.
TEST_F(SVDSongvaultWriterTest, RequestsOfOneTransactionSideBySideAllLand) {
    auto who = client();
    auto t = begin(libraryA, who);
    constexpr int kThreads = 4, kEach = 100;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < kEach; ++n) {
                platform::Error error;
                // The values run from 0 to 399 without repeats: thread 2 at n = 5 inserts 205.
                // Errors are counted, not asserted, so that the thread goes on with its remaining
                // requests.
                if (!writer->executeUpdate("INSERT INTO t VALUES (?)", {int64_t(i * kEach + n)},
                                           t->identifier(), who, &error))
                    ++failures;
                // Puts reads between the other threads' inserts on the same connection. The result
                // is not checked; only the inserts are counted.
                writer->executeQuery("SELECT count(*) FROM t", {}, {}, t->identifier(), who,
                                     &error);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    platform::Error error;
    ASSERT_TRUE(writer->endTransaction(t->identifier(), true, who, &error)) << error.description();
    EXPECT_EQ(committedRows(libraryA), kThreads * kEach);

    auto cancelled = begin(libraryA, who);
    // Races the cancel-all on purpose. Inserts that run before it are rolled back and later ones
    // are refused, so the count stays at 400 however the threads interleave. That is why the
    // errors are ignored.
    std::thread updating([&] {
        for (int n = 0; n < kEach; ++n) {
            platform::Error ignored;
            writer->executeUpdate("INSERT INTO t VALUES (1)", {}, cancelled->identifier(), who,
                                  &ignored);
        }
    });
    writer->cancelAllActiveTransactions();
    updating.join();
    EXPECT_TRUE(writerIsFree(*libraryA));
    EXPECT_EQ(committedRows(libraryA), kThreads * kEach) << "the cancelled one's rows rolled back";
}

// What would wait is left undone and unanswered, for the caller to queue; the rest is
// answered as a waiting begin would be.
TEST_F(SVDSongvaultWriterTest, ABeginIfConnectionFreeTakesOnlyAFreeConnection) {
    auto holder = client();
    auto held = begin(libraryA, holder);
    auto who = client();
    platform::Error error;
    // Tells three outcomes apart: null with this set and no error when the connection is taken, a
    // transaction with it cleared, and null with it cleared and an error when the begin is
    // refused.
    bool wouldWait = false;
    EXPECT_FALSE(writer->beginTransactionIfConnectionFree(libraryA, who, 0, &error, wouldWait));
    EXPECT_TRUE(wouldWait);
    EXPECT_TRUE(error.domain().empty());
    // Ending with false commits nothing but still gives the connection back, which the next try
    // needs.
    ASSERT_TRUE(writer->endTransaction(held->identifier(), false, holder, &error));

    // wouldWait still holds true from the first try, so the check below also shows that the call
    // clears it.
    auto t = writer->beginTransactionIfConnectionFree(libraryA, who, 0, &error, wouldWait);
    ASSERT_TRUE(t) << error.description();
    EXPECT_FALSE(wouldWait);
    EXPECT_EQ(writer->transactionForIdentifier(t->identifier()), t);
    ASSERT_EQ(update(t, who, "INSERT INTO t VALUES (1)").code(), 0);
    ASSERT_TRUE(writer->endTransaction(t->identifier(), true, who, &error));
    EXPECT_EQ(committedRows(libraryA), 1);

    // Set by hand so that the refusal has to write false itself.
    wouldWait = true;
    EXPECT_FALSE(
        writer->beginTransactionIfConnectionFree(libraryA, client(false), 0, &error, wouldWait));
    EXPECT_FALSE(wouldWait) << "a caller that went away is refused, not put off";
    EXPECT_EQ(error.code(), 100);
    EXPECT_TRUE(writerIsFree(*libraryA));
}

TEST_F(SVDSongvaultWriterTest, AnUpdateIfFreeRunsOnlyWhileNoOtherRequestOfItsTransactionDoes) {
    auto who = client();
    auto t = begin(libraryA, who);
    const platform::Array none;
    platform::Error error;
    // held reports that the other thread has the transaction; release keeps it there until the
    // attempt on this thread is over.
    std::promise<void> held, release;
    std::thread other([&] {
        // The transaction is its own lock, and holding it stands for a request under way.
        std::lock_guard<SVDActiveTransaction> hold(*t);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // The answer is an optional, so this checks that it holds no value: the transaction was busy
    // and the insert did not run. An update that was tried and failed would hold false.
    EXPECT_FALSE(writer->executeUpdateIfFree("INSERT INTO t VALUES (1)", none, t->identifier(), who,
                                             &error));
    release.set_value();
    other.join();
    EXPECT_EQ(
        writer->executeUpdateIfFree("INSERT INTO t VALUES (2)", none, t->identifier(), who, &error),
        std::optional<bool>(true));
    EXPECT_EQ(
        writer->executeUpdateIfFree("INSERT INTO t VALUES (3)", none, std::nullopt, who, &error),
        std::optional<bool>(false))
        << "no transaction: answered at once";
    EXPECT_EQ(error.code(), 200);
    ASSERT_TRUE(writer->endTransaction(t->identifier(), true, who, &error));
    EXPECT_EQ(committedRows(libraryA), 1) << "only the update that ran";
}

// Runs the writer with a timeout of 10 seconds on a clock that stands still until a test moves it.
class SVDWatchdogTest : public SVDWriterFixture {
protected:
    void SetUp() override {
        SVDWriterFixture::SetUp();
        writer->setTransactionTimeout(10);
    }
    void TearDown() override {
        SVDWriterFixture::TearDown();
        // Preferences outlast the fixture object; without this, a disabled watchdog could carry
        // over into the next test.
        platform::prefs::removePersistentDomain(songvaultd::kSVSongvaultPreferencesDomain);
    }
    // Time moves on; what the watchdog's firings did is done when this returns. The firings
    // run after the move, so they read the clock where it ended.
    void advance(platform::Clock::Duration d) {
        clock->advance(d);
        // The empty block waits its turn behind the firings that the move put on the queue.
        timerQueue->sync([] {});
    }

    // As a member of the derived class it is built after the base and before SetUp runs, so the
    // manual clock is in place when SetUp sets the timeout.
    std::unique_ptr<platform::ManualClock> clock = platform::Clock::installManual();
};

struct WatchdogCase {
    const char* name;
    // Bit 1 makes the transaction not terminable and bit 2 makes it read-only; 3 is both.
    uint64_t options;
    bool watchdogDisabled;
    bool inUseByOperation;
    bool ended;
};

TEST_F(SVDWatchdogTest, OnlyAnIdleTerminableTransactionIsEnded) {
    const WatchdogCase cases[] = {
        {"idle", 0, false, false, true},
        {"not terminable", 1, false, false, false},
        {"read-only, not terminable", 3, false, false, false},
        {"watchdog disabled", 0, true, false, false},
        {"used by an operation", 0, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every row, false included, so the row after "watchdog disabled" starts with
        // the watchdog on again.
        platform::prefs::setAppValue("SongvaultWatchdogDisabled", c.watchdogDisabled,
                                     songvaultd::kSVSongvaultPreferencesDomain);
        auto who = client();
        auto t = begin(libraryA, who, c.options);
        t->setInUseByOperation(c.inUseByOperation);
        // The first firing comes one timeout after the begin: not strictly past it yet.
        advance(10s);
        EXPECT_TRUE(writer->transactionForIdentifier(t->identifier()));
        // The second firing comes 20 seconds after the begin, past the timeout of 10, and ends the
        // transaction unless one of the row's conditions protects it.
        advance(10s);
        EXPECT_EQ(!writer->transactionForIdentifier(t->identifier()), c.ended);
        platform::Error error;
        // Spared transactions still hold libraryA, which the next row's begin needs. For the ended
        // one this call finds nothing to end, so its result is not looked at.
        writer->endTransaction(t->identifier(), false, who, &error);
        EXPECT_TRUE(writerIsFree(*libraryA));
    }
    // Collected over all five rows, of which only "idle" is ended, so a single report is expected.
    auto terminated = delegate->all();
    ASSERT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0].code, 900);
    EXPECT_EQ(terminated[0].words, W::kTerminatedForInactivity);
}

TEST_F(SVDWatchdogTest, UseKeepsATransactionAlive) {
    auto who = client();
    auto t = begin(libraryA, who);
    // A firing's block runs once the clock has moved: each step ends on a firing's time.
    advance(10s);
    advance(5s);
    ASSERT_EQ(update(t, who, "INSERT INTO t VALUES (1)").code(), 0);
    advance(5s);
    EXPECT_TRUE(writer->transactionForIdentifier(t->identifier())) << "used 5 seconds ago";
    // With the begin at 0 and the update at 15, the firing at 20 sees 5 seconds without use and
    // spares the transaction. The one at 30 sees 15, which is past the timeout, and ends it.
    advance(10s);
    EXPECT_FALSE(writer->transactionForIdentifier(t->identifier()));
    EXPECT_EQ(committedRows(libraryA), 0) << "the watchdog's connection came back rolled back";
}

} // namespace
} // namespace svdtest
