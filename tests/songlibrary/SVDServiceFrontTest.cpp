// The service front without a listener: who a request comes from when no connection carries
// it, and which database paths a client may name.
#include "platform/foundation/DevicePath.h"
#include "songlibrary/Daemon/service/SVDClient.h"
#include "songlibrary/Daemon/service/SVDMediaLibraryPath.h"
#include "songlibrary/Daemon/service/SVDSongvaultService.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace svdtest {
namespace {

namespace fs = std::filesystem;

TEST(SVDServiceFrontTest, ARequestOutsideAnyConnectionIsTheDaemonsOwn) {
    songvaultd::SVDEnvironment environment;
    environment.queues = songvaultd::SVDQueues::make();
    environment.timerQueue = environment.queues.update;
    auto service = songvaultd::SVDSongvaultService::create(environment);
    auto client = service->currentTUBEClient();
    EXPECT_TRUE(client->isDaemonClient());
    EXPECT_EQ(client, songvaultd::SVDClient::daemonClient());
    EXPECT_EQ(client->name(), "songvaultd");
    EXPECT_EQ(client->processID(), ::getpid());
}

class SVDMediaLibraryPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setDeviceRoot(tmp.path());
        fs::create_directories(host("/private/var/mobile/Media/Songvault"));
        fs::create_directories(host("/private/var/tmp"));
        fs::create_symlink("private/var", host("/var"));
        fs::create_symlink(host("/private/var/tmp"), host("/private/var/mobile/Media/Escape"));
        fs::create_symlink("../../../tmp/x.db",
                           host("/private/var/mobile/Media/Songvault/Link.db"));
        std::ofstream(host("/private/var/mobile/Media/Songvault/Journaled.db"));
        fs::create_symlink(host("/private/var/tmp/wal"),
                           host("/private/var/mobile/Media/Songvault/Journaled.db-wal"));
    }
    std::string host(const std::string& devicePath) const { return tmp.path() + devicePath; }

    testsupport::TempDir tmp;
    songvaultd::SVDMediaLibraryPath paths{"/private/var/mobile/Media/"};
};

TEST_F(SVDMediaLibraryPathTest, OnlyPlainPathsBeneathTheMediaRootAreAdmitted) {
    const std::string library = host("/private/var/mobile/Media/Songvault/Library.db");
    const struct {
        const char* path;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(paths.admit(c.path), c.admitted);
    }
}

} // namespace
} // namespace svdtest
