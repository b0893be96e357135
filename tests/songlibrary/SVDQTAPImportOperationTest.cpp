// A QTAP import run in-process on a library of a temporary device root, cancelled at chosen
// points: during a file's parse, and between two files.
#include "platform/dispatch/Queue.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/medialib/SV3ConnectionPool.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3ImportConversions.h"
#include "platform/medialib/SV3QTAPPayloadWriter.h"
#include "platform/medialib/SV3Tunestack.h"
#include "platform/notify/Notify.h"
#include "platform/qtap/QTAPCode.h"
#include "platform/qtap/QTAPWriter.h"
#include "songlibrary/Daemon/Import/SVDHearthcastImportOperation.h"
#include "songlibrary/Daemon/Import/SVDPurchaseHistoryImportOperation.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

namespace pm = platform::medialib;
using platform::QTAP::QTAPCode;

// Ends in a slash because payload() appends the file name directly. The import is given the same
// root, so the payload paths lie beneath it.
constexpr const char* kMediaRoot = "/private/var/mobile/Media/";

// A purchase-history import that cancels itself after the n-th item or the n-th file.
class SelfCancellingImport : public songvaultd::SVDPurchaseHistoryImportOperation {
public:
    // Both counters are raised before they are compared and so start at 1, which makes 0 mean that
    // this kind of cancel does not happen.
    SelfCancellingImport(ImportPtr import, int atItem, int afterFile)
        : SVDPurchaseHistoryImportOperation(std::move(import)), atItem_(atItem),
          afterFile_(afterFile) {}

    // The base class finishes the file first and the cancel comes after, which places it between
    // two files and not inside a parse.
    void finishParsingWithError(std::optional<platform::Error> error) override {
        SVDPurchaseHistoryImportOperation::finishParsingWithError(std::move(error));
        if (++files_ == afterFile_)
            cancel();
    }

protected:
    // Counts progress reports, one for each track of these payloads. The count runs on across
    // files, so with three tracks in the first file, 4 is the first track of the second.
    void updateImportProgress(float progress) override {
        SVDPurchaseHistoryImportOperation::updateImportProgress(progress);
        if (++items_ == atItem_)
            cancel();
    }

private:
    const int atItem_;
    const int afterFile_;
    int items_ = 0;
    int files_ = 0;
};

// A Hearthcast import cancelled as it begins; notes whether it got a transaction all the same.
class CancelledHearthcastImport : public songvaultd::SVDHearthcastImportOperation {
public:
    using SVDHearthcastImportOperation::SVDHearthcastImportOperation;

    void main() override {
        // Cancelling before the base main() runs puts the operation in the cancelled state from
        // its first step.
        cancel();
        SVDHearthcastImportOperation::main();
    }
    // Stays false if performWithTransaction is not reached, so a true value shows both that the
    // call came and that it carried a transaction.
    bool hadTransaction = false;

protected:
    bool performWithTransaction(
        const std::shared_ptr<songvaultd::SVDActiveTransaction>& transaction) override {
        hadTransaction = transaction != nullptr;
        // The base class does its normal work and its result is passed on, so that observing the
        // call does not alter the outcome.
        return SVDHearthcastImportOperation::performWithTransaction(transaction);
    }
};

class SVDQTAPImportOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because the DevicePath conversions in the tests resolve against this root;
        // without it the payloads would not land in the temporary directory.
        platform::setDeviceRoot(tmp.path());
        // Automatic validation is turned off and the database is made valid explicitly below, so a
        // failure stops the test here with its error text.
        pm::SV3Tunestack::disableAutomaticDatabaseValidation();
        library = pm::SV3Tunestack::initWithPath(tmp.file("Library.db"));
        platform::Error error;
        ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
        writer = std::make_unique<songvaultd::SVDSongvaultWriter>(
            platform::dispatch::Queue::serial("test.watchdog"));
    }

    // Three tracks with ids from first, in a payload file beneath the media root.
    std::string payload(const std::string& name, int64_t first) {
        pm::SV3QTAPPayloadWriter payload;
        // The last argument matches the three entries written by the loop and has to change with
        // it.
        payload.beginSection(QTAPCode("adbs"), 1, 3);
        payload.beginListing();
        for (int64_t id = first; id < first + 3; ++id) {
            // One number serves as title and as id, so first = 11 gives the titles "11", "12" and
            // "13", and a title in the library tells which file and track it came from.
            payload.addEntry(std::vector<pm::SV3QTAPProperty>{{0x2000001, std::to_string(id)},
                                                              {0x1000001, int64_t(1)},
                                                              {0x6000006, id}},
                             {}, true);
            // The entry is still open at this point: 'mavl' is written inside it, and endContainer
            // closes it by hand.
            payload.writer().writeInteger(QTAPCode("mavl"), 1, 1);
            payload.writer().endContainer();
        }
        payload.endListing();
        payload.endSection();
        const auto bytes = payload.takeData();
        const std::string devicePath = std::string(kMediaRoot) + name;
        std::filesystem::create_directories(
            std::filesystem::path(platform::DevicePath(devicePath)).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before an import can open the file.
        std::ofstream(platform::DevicePath(devicePath), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Returns the path as the device sees it, not the one beneath the temporary root.
        return devicePath;
    }

    // Builds an import the way a client's request arrives, with the track files as a property list
    // array of paths in trackData. The order of the paths decides which file the cancel cases call
    // the first.
    songvaultd::SVDImportOperation::ImportPtr request(std::vector<std::string> trackFiles) {
        pm::SV3DatabaseImport request;
        request.libraryPath = tmp.file("Library.db");
        platform::Array paths;
        for (auto& path : trackFiles)
            paths.push_back(platform::Value(path));
        request.trackData = *platform::writeBinaryPropertyList(platform::Value(paths));
        // The writer is passed as a plain pointer and stays owned by the fixture, so it has to
        // outlive the import.
        auto import = songvaultd::SVDServiceDatabaseImport::initWithDatabaseImport(
            request, library, writer.get(), songvaultd::SVDClient::daemonClient());
        import->setMediaRoot(kMediaRoot);
        return import;
    }

    // Reads back what was committed. Sorting by title makes the result independent of the order of
    // insertion, and a query without a result gives an empty list.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        auto connection = library->connectionPool().connectionForWriting(false, false, false);
        auto result = connection->executeQuery("SELECT title FROM item ORDER BY title");
        for (const auto& row : result ? result->arrayRepresentation() : platform::Array())
            out.push_back(row.asArray().front().asString());
        // The rows have been copied into strings by now, so the connection can go back to the pool
        // for the next user.
        library->connectionPool().checkInDatabaseConnection(connection);
        return out;
    }

    testsupport::TempDir tmp;
    std::shared_ptr<pm::SV3Tunestack> library;
    std::unique_ptr<songvaultd::SVDSongvaultWriter> writer;
};

TEST_F(SVDQTAPImportOperationTest, ACancelDuringAParseRollsBackAndOneBetweenFilesCommits) {
    struct Case {
        const char* what;
        int atItem;
        int afterFile;
        std::vector<std::string> titles;
        bool success;
    };
    // A cancel inside the second file also removes the three tracks of the first, which shows that
    // both files share one transaction. A cancel after the first file keeps "11" to "13", yet the
    // operation still reports no success: success and commit are separate results.
    const Case cases[] = {
        {"no cancel", 0, 0, {"11", "12", "13", "21", "22", "23"}, true},
        {"at the first file's second track", 2, 0, {}, false},
        {"at the second file's first track", 4, 0, {}, false},
        {"after the first file", 0, 1, {"11", "12", "13"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one library, so the rows of the case before must go, along with their
        // store ids, which imports use to find existing tracks.
        ASSERT_TRUE(library->performDatabaseTransactionWithBlock([](pm::SV3DatabaseConnection& db) {
            return db.executeUpdate("DELETE FROM item") &&
                   db.executeUpdate("DELETE FROM item_store");
        }));
        auto import = request({payload("P/one.qtap", 11), payload("P/two.qtap", 21)});
        // Each case needs a new operation because the counters and the cancelled state last as
        // long as the object.
        auto operation = std::make_shared<SelfCancellingImport>(import, c.atItem, c.afterFile);
        // The results are read straight after this call, so the test relies on start() returning
        // when the import has ended.
        operation->start();
        EXPECT_EQ(operation->success(), c.success);
        EXPECT_EQ(titles(), c.titles);
    }
}

TEST_F(SVDQTAPImportOperationTest, HearthcastRunsWhenAlreadyCancelledAndEndsAtProgressOne) {
    auto operation =
        std::make_shared<CancelledHearthcastImport>(request({payload("P/one.qtap", 11)}));
    operation->start();
    // The cancel does not keep the import from getting its transaction. It shows in the missing
    // success and the empty library, while progress still ends at 1.
    EXPECT_TRUE(operation->hadTransaction);
    EXPECT_FALSE(operation->success());
    EXPECT_EQ(operation->progress(), 1.0f);
    EXPECT_TRUE(titles().empty());
}

// What each source tells the library's observers beyond the session's own contents-did-change.
TEST_F(SVDQTAPImportOperationTest, PurchaseHistoryAndMatchImportsTellTheLibraryWhatChanged) {
    // The handlers run on the notification queue while the test reads the counts on its own
    // thread, so both take this lock.
    std::mutex mutex;
    std::map<std::string, int> posts;
    auto queue = platform::dispatch::Queue::serial("test.notifications");
    int tokens[2];
    const char* names[] = {pm::SVLibraryContentsDidChangeNotification,
                           pm::SVLibraryKeepLocalStateDidChangeNotification};
    // The handlers capture the mutex and the map by reference, so the registrations must end
    // before those locals do.
    for (int i = 0; i < 2; ++i)
        platform::notify::registerWithUserInfo(
            names[i], queue,
            [&](const std::string& name, const platform::Dictionary&) {
                std::lock_guard<std::mutex> lock(mutex);
                ++posts[name];
            },
            &tokens[i]);
    struct Case {
        uint64_t source;
        int contentsChanged;
        int keepLocalChanged;
    };
    // One contents post is the session's own, so 2 for source 1 means that it adds one. Source 2
    // adds a keep-local post instead, and source 8 adds neither.
    const Case cases[] = {{1, 2, 0}, {2, 1, 1}, {8, 1, 0}};
    int64_t first = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto operation = songvaultd::SVDImportOperation::importOperationWithSourceType(
            c.source, request({payload("P/" + std::to_string(first) + ".qtap", first)}));
        // Each payload holds three ids, so steps of ten keep them apart: 100 to 102, then 110 to
        // 112, then 120 to 122. Every import thus brings tracks new to the library.
        first += 10;
        operation->start();
        ASSERT_TRUE(operation->success());
        // The queue is serial, so this empty block runs after the handlers already queued, and
        // their counts are in before they are compared.
        queue->sync([] {});
        std::lock_guard<std::mutex> lock(mutex);
        // Indexing the map creates a missing name with 0, so a notification that was not posted
        // compares as 0.
        EXPECT_EQ(posts[names[0]], c.contentsChanged);
        EXPECT_EQ(posts[names[1]], c.keepLocalChanged);
        // Starts the next case from zero, so the expected numbers are per import and not running
        // totals.
        posts.clear();
    }
    for (int token : tokens)
        notify_cancel(token);
}

// Without totals there is nothing to divide by: the tracks land and no progress is reported.
TEST_F(SVDQTAPImportOperationTest, APayloadWithoutTotalsImportsWithoutProgress) {
    // Written element by element, because the payload writer used above takes a count when it
    // begins a section. Here 'adbs' holds just the 'mlcl' listing. The local writer hides the
    // fixture member of the same name.
    platform::QTAP::Writer writer;
    writer.beginContainer(QTAPCode("adbs"));
    writer.beginContainer(QTAPCode("mlcl"));
    for (const char* title : {"x", "y"}) {
        writer.beginContainer(QTAPCode("mlit"));
        writer.writeString(pm::SV3QTAPCodeForImportPropertyKey(0x2000001), title);
        writer.writeInteger(pm::SV3QTAPCodeForImportPropertyKey(0x1000001), 1, 4);
        writer.writeInteger(QTAPCode("mavl"), 1, 1);
        writer.endContainer();
    }
    // Closes 'mlcl' and then 'adbs', in the reverse of the order in which they were opened.
    writer.endContainer();
    writer.endContainer();
    const auto bytes = writer.takeData();
    const std::string path = std::string(kMediaRoot) + "P/untallied.qtap";
    std::filesystem::create_directories(
        std::filesystem::path(platform::DevicePath(path)).parent_path());
    std::ofstream(platform::DevicePath(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    auto operation =
        songvaultd::SVDImportOperation::importOperationWithSourceType(1, request({path}));
    std::vector<float> progress;
    // Has to be set before start(), since the import runs within that call. The block appends to a
    // local vector by reference.
    operation->setProgressBlock([&](float value) { progress.push_back(value); });
    operation->start();
    EXPECT_TRUE(operation->success());
    // Not even a closing value of 1 is reported, so a caller cannot take the last progress as the
    // sign that an import has ended.
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(titles(), (std::vector<std::string>{"x", "y"}));
}

} // namespace
