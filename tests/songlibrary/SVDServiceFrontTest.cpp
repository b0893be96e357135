// The service front without a listener: who a request comes from when no connection carries
// it, and which database paths a client may name.
#include "platform/foundation/DevicePath.h"
#include "platform/medialib/SV3DatabaseConnection.h"
#include "platform/medialib/SV3DatabaseResult.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDMediaLibraryPath.h"
#include "songlibrary/Daemon/service/SVDSongvaultService.h"
#include "songlibrary/Daemon/writer/SVDActiveTransaction.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace svdtest {
namespace {

namespace fs = std::filesystem;

// Asks a service that no listener feeds for its current client, takes a library transaction
// through the writer's cancel-all, and puts a table of device paths through the admission check.
// The first two tests build their service from an environment whose timers run on the update
// queue. The path test relies on a fixture that lays out folders, a plain file and links beneath a
// temporary device root.
TEST(SVDServiceFrontTest, ARequestOutsideAnyConnectionIsTheDaemonsOwn) {
    songvaultd::SVDEnvironment environment;
    environment.queues = songvaultd::SVDQueues::make();
    environment.timerQueue = environment.queues.update;
    auto service = songvaultd::SVDSongvaultService::create(environment);
    auto client = service->currentTUBEClient();
    EXPECT_TRUE(client->isDaemonClient());
    // Compares pointers: the service has to hand out the shared daemon client itself, not an equal
    // copy.
    EXPECT_EQ(client, songvaultd::SVDClient::daemonClient());
    EXPECT_EQ(client->name(), "songvaultd");
    EXPECT_EQ(client->processID(), ::getpid());
}

// The library's own transaction is the writer's to list, not to end: cancel-all leaves its
// connection with the library, which commits it.
TEST(SVDServiceFrontTest, TheLibrarysOwnTransactionIsListedUntilItsCommit) {
    testsupport::TempDir tmp;
    platform::medialib::SV3Tunestack::disableAutomaticDatabaseValidation();
    songvaultd::SVDEnvironment environment;
    environment.queues = songvaultd::SVDQueues::make();
    environment.timerQueue = environment.queues.update;
    auto service = songvaultd::SVDSongvaultService::create(environment);
    auto library = service->songvaultForPath(tmp.file("Library.db"));
    std::vector<std::string> seen;
    const bool committed = library->performDatabaseTransactionWithBlock(
        [&](platform::medialib::SV3DatabaseConnection& c) {
            platform::Error error;
            // The identifier is optional. Without one, t stays null and the first entry reads
            // "missing".
            const auto id = c.currentTransactionID();
            auto t = id ? service->writer().transactionForIdentifier(*id) : nullptr;
            // "listed" needs three things at once: the writer knows the identifier, no client
            // holds the transaction, and it is not terminable.
            seen.push_back(t && !t->client() && !t->terminable() ? "listed" : "missing");
            // Called from inside the block, while the transaction is still open. The writer
            // forgets the identifier, yet the two statements below still run on the same
            // connection and are committed.
            service->writer().cancelAllActiveTransactions();
            seen.push_back(id && service->writer().transactionForIdentifier(*id) ? "kept"
                                                                                 : "dropped");
            return c.executeUpdate("CREATE TABLE t(n INTEGER)", {}, &error) &&
                   c.executeUpdate("INSERT INTO t VALUES (1)", {}, &error);
        });
    EXPECT_TRUE(committed);
    EXPECT_EQ(seen, (std::vector<std::string>{"listed", "dropped"}));
    auto connection = library->connectionPool().connectionForWriting(false, false, false);
    auto rows = connection->executeQuery("SELECT count(*) FROM t");
    ASSERT_TRUE(rows);
    // One row of one column; the inner array spelled as a value, which clang would otherwise
    // take as the outer array's copy.
    EXPECT_EQ(rows->arrayRepresentation(),
              (platform::Array{platform::Value(platform::Array{int64_t(1)})}));
    // The connection was taken from the pool by hand, so it is handed back by hand once the rows
    // have been compared.
    library->connectionPool().checkInDatabaseConnection(connection);
    EXPECT_TRUE(service->writer().description().find("Active Transactions:\n(None)\n") !=
                std::string::npos);
}

// Builds the layout that the path table is checked against: real folders, a /var link as on a
// device, and three links that lead out of the media root.
class SVDMediaLibraryPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setDeviceRoot(tmp.path());
        fs::create_directories(host("/private/var/mobile/Media/Songvault"));
        fs::create_directories(host("/private/var/tmp"));
        // The relative target resolves from the temporary root, so /var leads to the private/var
        // made above and not to the host's own.
        fs::create_symlink("private/var", host("/var"));
        // By its name Escape lies beneath the media root, but it leads to private/var/tmp.
        fs::create_symlink(host("/private/var/tmp"), host("/private/var/mobile/Media/Escape"));
        // Three steps up from Songvault pass Media and mobile and end at private/var, so the link
        // points to private/var/tmp/x.db, a file that is not created here.
        fs::create_symlink("../../../tmp/x.db",
                           host("/private/var/mobile/Media/Songvault/Link.db"));
        // The unnamed stream leaves an empty plain file behind. Only its "-wal" neighbour, made
        // next, is a link.
        std::ofstream(host("/private/var/mobile/Media/Songvault/Journaled.db"));
        fs::create_symlink(host("/private/var/tmp/wal"),
                           host("/private/var/mobile/Media/Songvault/Journaled.db-wal"));
    }
    std::string host(const std::string& devicePath) const { return tmp.path() + devicePath; }

    testsupport::TempDir tmp;
    // Built before SetUp sets the device root, so the host paths that admit returns depend on the
    // root being looked up later.
    songvaultd::SVDMediaLibraryPath paths{"/private/var/mobile/Media/"};
};

TEST_F(SVDMediaLibraryPathTest, OnlyPlainPathsBeneathTheMediaRootAreAdmitted) {
    const std::string library = host("/private/var/mobile/Media/Songvault/Library.db");
    const struct {
        const char* path;
        // No value means the path is refused; otherwise this is the host path that admit must give
        // back.
        std::optional<std::string> admitted;
    } cases[] = {
        {"/private/var/mobile/Media/Songvault/Library.db", library},
        {"/var/mobile/Media/Songvault/Library.db", library},
        {"/private/var/mobile/Media/New/Library.db",
         host("/private/var/mobile/Media/New/Library.db")},
        {"/private/var/tmp/x.db", std::nullopt},
        {"/private/var/mobile/Media/", std::nullopt},
        {"/private/var/mobile/Media/../tmp/x.db", std::nullopt},
        {"/private/var/mobile/Media/Songvault//Library.db", std::nullopt},
        {"/private/var/mobile/MediaX/Library.db", std::nullopt},
        {"var/mobile/Media/Songvault/Library.db", std::nullopt},
        {"/private/var/mobile/Media/Escape/x.db", std::nullopt},
        {"/private/var/mobile/Media/Songvault/Link.db", std::nullopt},
        {"/private/var/mobile/Media/Songvault/Journaled.db", std::nullopt},
    };
    // The first two rows name one file, once through the /var link, and give one host path.
    // Media/New does not exist, so a missing folder is no ground for refusal. MediaX only starts
    // like the root's name. Escape fails on a linked folder, Link.db on being a link itself, and
    // Journaled.db on its "-wal" neighbour although the database is a plain file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(paths.admit(c.path), c.admitted);
    }
}

} // namespace
} // namespace svdtest
