// A desktop sync run in-process on a library of a temporary device root: one cancelled before
// it starts opens no transaction and applies nothing, yet its summary reports the transaction
// as not failed.
#include "songlibrary/Daemon/Import/SVDCantrelSyncImportOperation.h"

#include "platform/foundation/DevicePath.h"
#include "platform/foundation/PropertyList.h"
#include "platform/log/LogSink.h"
#include "platform/medialib/SV3ConnectionPool.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "platform/medialib/SV3Tunestack.h"
#include "songlibrary/Daemon/Import/SVDServiceDatabaseImport.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/writer/SVDSongvaultWriter.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace {

namespace pm = platform::medialib;
using platform::Array;
using platform::Dictionary;
using platform::Value;
using Lines = std::vector<std::string>;

constexpr const char* kSync = "/private/var/mobile/Media/Cantrel_Control/Sync/Media/";

class SVDCantrelSyncImportOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setDeviceRoot(tmp.path());
        pm::SV3Tunestack::disableAutomaticDatabaseValidation();
        library = pm::SV3Tunestack::initWithPath(tmp.file("Library.db"));
        platform::Error error;
        ASSERT_TRUE(library->coerceValidDatabaseWithError(&error)) << error.description();
        writer = std::make_unique<songvaultd::SVDSongvaultWriter>(
            platform::dispatch::Queue::serial("test.watchdog"));
        const Value track(Dictionary{{"operation", Value("insert_track")},
                                     {"pid", Value(7)},
                                     {"item", Value(Dictionary{{"title", Value("Synced")}})}});
        std::filesystem::create_directories(platform::DevicePath(kSync));
        ASSERT_TRUE(platform::writePropertyListFile(
                        platform::DevicePath(std::string(kSync) + "Sync_1.plist"),
                        Value(Dictionary{{"operations", Value(Array{track})}}),
                        platform::PropertyListFormat::Xml)
                        .ok());
        platform::log::setTestSink([this](const platform::log::LogLine& line) {
            std::lock_guard<std::mutex> lock(mutex);
            // The summary, and the body's first line: proof that a transaction was opened.
            if (line.message.find("[SVDCantrelSyncImportOperation] import operation") == 0)
                summaries.push_back(line.message.substr(0, line.message.find(". total")));
            if (line.message.find("processing plist files") == 0)
                summaries.push_back("processing plist files");
        });
    }
    void TearDown() override { platform::log::setTestSink({}); }

    std::shared_ptr<songvaultd::SVDCantrelSyncImportOperation> operation() {
        pm::SV3DatabaseImport request;
        request.libraryPath = tmp.file("Library.db");
        request.syncAnchor = "anchor";
        auto import = songvaultd::SVDServiceDatabaseImport::initWithDatabaseImport(
            request, library, writer.get(), songvaultd::SVDClient::daemonClient());
        return std::make_shared<songvaultd::SVDCantrelSyncImportOperation>(import);
    }

    Lines rows(const std::string& sql) {
        Lines out;
        auto connection = library->connectionPool().connectionForWriting(false, false, false);
        auto result = connection->executeQuery(sql);
        for (const auto& row : result ? result->arrayRepresentation() : Array())
            out.push_back(row.asArray().front().description());
        library->connectionPool().checkInDatabaseConnection(connection);
        return out;
    }

    Lines takeSummaries() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(summaries, {});
    }

    testsupport::TempDir tmp;
    std::shared_ptr<pm::SV3Tunestack> library;
    std::unique_ptr<songvaultd::SVDSongvaultWriter> writer;
    std::mutex mutex;
    Lines summaries;
};

// A queue never runs a cancelled operation's work, so main() is called here as the queue
// would call it had the cancel come a moment later.
TEST_F(SVDCantrelSyncImportOperationTest, ACancelBeforeTheStartAppliesNothingAndFails) {
    struct Case {
        const char* what;
        bool cancelled;
        bool success;
        Lines titles;
        Lines anchors;
    };
    const Case cases[] = {
        {"cancelled before the start", true, false, {}, {}},
        {"run", false, true, {"Synced"}, {"anchor"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto sync = operation();
        if (c.cancelled)
            sync->cancel();
        sync->main();
        EXPECT_EQ(sync->success(), c.success);
        EXPECT_FALSE(sync->error());
        EXPECT_EQ(sync->returnData().isNull(), c.cancelled);
        Lines logged = {"[SVDCantrelSyncImportOperation] import operation cancelled=0 success=1"};
        if (c.cancelled)
            logged = {"[SVDCantrelSyncImportOperation] import operation cancelled=1 success=1"};
        else
            logged.insert(logged.begin(), "processing plist files");
        EXPECT_EQ(takeSummaries(), logged);
        EXPECT_EQ(rows("SELECT title FROM item"), c.titles);
        EXPECT_EQ(rows("SELECT value FROM db_properties WHERE key = 'SVSyncClientSyncAnchor'"),
                  c.anchors);
    }
}

} // namespace
