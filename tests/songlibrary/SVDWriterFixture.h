/*
 * Gives a test two small SQLite libraries and a writer, and helpers that take the writer through a
 * transaction from begin to end. The device root is redirected before either library is opened,
 * and the writer comes last, once its timer queue exists. A transaction from begin is named to the
 * writer by its identifier, and a client goes along with every call. What the writer ends by
 * itself reaches a test through the delegate's list, which a mutex guards.
 */
#pragma once

// A writer on two library files of a temporary device root, with clients of unconnected
// connections and a delegate that records what the writer ended on its own.
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Error.h"
#include "platform/medialib/SV3ConnectionPool.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/tube/Connection.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDConnectionValidity.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriterDelegate.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace svdtest {

namespace medialib = platform::medialib;
using songvaultd::SVDActiveTransaction;
using songvaultd::SVDClient;
using songvaultd::SVDSongvaultWriter;

struct Terminated {
    platform::Uuid identifier;
    int64_t code;
    std::string words;
};

class RecordingDelegate : public songvaultd::SVDSongvaultWriterDelegate {
public:
    void songvaultWriterTerminatedTransaction(SVDSongvaultWriter&,
                                              const std::shared_ptr<SVDActiveTransaction>& t,
                                              const platform::Error& error) override {
        // Keeps the append whole when the writer reports while a test is calling all().
        std::lock_guard<std::mutex> lock(mutex);
        terminated.push_back({t->identifier(), error.code(), error.localizedDescription()});
    }
    std::vector<Terminated> all() {
        // The copy is made under the lock, so a caller can walk through it while further
        // terminations are being recorded.
        std::lock_guard<std::mutex> lock(mutex);
        return terminated;
    }

    std::mutex mutex;
    std::vector<Terminated> terminated;
};

class SVDWriterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setDeviceRoot(tmp.path());
        medialib::SV3Tunestack::disableAutomaticDatabaseValidation();
        libraryA = makeLibrary("A.db");
        libraryB = makeLibrary("B.db");
        timerQueue = platform::dispatch::Queue::serial("test.watchdog");
        writer = std::make_unique<SVDSongvaultWriter>(timerQueue);
        writer->setDelegate(delegate);
    }
    // Runs before any destructor, so the writer goes while the libraries, the queue, the delegate
    // and the members of a derived test all still exist.
    void TearDown() override { writer.reset(); }

    std::shared_ptr<medialib::SV3Tunestack> makeLibrary(const std::string& name) {
        auto library = medialib::SV3Tunestack::initWithPath(tmp.file(name));
        auto connection = library->connectionPool().connectionForWriting(true, false, false);
        EXPECT_TRUE(connection->executeUpdate("CREATE TABLE t(n INTEGER)"));
        // Without this the writing connection would still be checked out when a test begins its
        // first transaction.
        library->connectionPool().checkInDatabaseConnection(connection);
        return library;
    }
    // A caller whose connection is still valid (or not).
    static std::shared_ptr<SVDClient> client(bool valid = true) {
        auto connection = platform::tube::Connection::create("com.velbin.test.songvault");
        songvaultd::sv_setValid(*connection, valid);
        return SVDClient::initWithConnection(connection);
    }

    // A failure is only recorded and the null transaction still comes back. The other helpers
    // dereference it, so a test should check the result before it goes on.
    std::shared_ptr<SVDActiveTransaction>
    begin(const std::shared_ptr<medialib::SV3Tunestack>& library,
          const std::shared_ptr<SVDClient>& who, uint64_t options = 0) {
        platform::Error error;
        auto transaction = writer->beginTransactionForLibrary(library, who, options, &error);
        EXPECT_TRUE(transaction) << error.description();
        return transaction;
    }
    // The returned error is the only sign of the outcome, and it stays as constructed unless the
    // writer fills it in. The client is separate from the transaction, so a test can also send a
    // statement as someone who did not begin it.
    platform::Error update(const std::shared_ptr<SVDActiveTransaction>& t,
                           const std::shared_ptr<SVDClient>& who, const std::string& sql) {
        platform::Error error;
        writer->executeUpdate(sql, {}, t->identifier(), who, &error);
        return error;
    }
    // Rows of t as the file has them now, read on a fresh transaction.
    int64_t committedRows(const std::shared_ptr<medialib::SV3Tunestack>& library) {
        auto reader = client();
        auto t = begin(library, reader, 2);
        platform::Error error;
        auto rows =
            writer->executeQuery("SELECT count(*) FROM t", {}, {}, t->identifier(), reader, &error);
        // Ended before the rows are looked at, so the reader's transaction does not stay open when
        // the query gave nothing.
        writer->endTransaction(t->identifier(), false, reader, &error);
        // A count always yields one row, so an empty table gives 0, while -1 means that the query
        // itself returned nothing.
        return rows.empty() ? -1 : rows[0].asArray()[0].asInt();
    }
    // A diagnostic without the busyWriters array counts as not free, so a missing entry cannot
    // pass for an idle pool.
    static bool writerIsFree(medialib::SV3Tunestack& library) {
        const auto diagnostic = library.connectionPool().generateDiagnostic();
        const auto* busy = platform::get<platform::Array>(diagnostic, "busyWriters");
        return busy && busy->empty();
    }

    // Declared first and so destroyed last, after the libraries whose files lie in it.
    testsupport::TempDir tmp;
    std::shared_ptr<medialib::SV3Tunestack> libraryA;
    std::shared_ptr<medialib::SV3Tunestack> libraryB;
    std::shared_ptr<platform::dispatch::Queue> timerQueue;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<SVDSongvaultWriter> writer;
};

} // namespace svdtest
