// The daemon's purge service, asked by purgectl as the platform's purge service asks it, on a
// restored device: the device shared library's purgeable tracks and the Hearthcast caches.
#include "platform/foundation/PropertyList.h"
#include "platform/hearthcast/HZLibraryCaches.h"
#include "platform/medialib/SV3DatabaseFiles.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/WaitUntil.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace svdtest {
namespace {

using Lines = std::vector<std::string>;
using platform::Dictionary;
namespace fs = std::filesystem;

constexpr const char* kPurgeable = "HOARD_PURGE_PURGEABLE_OPERATION";
constexpr const char* kPurge = "HOARD_PURGE_PURGE_OPERATION";
constexpr const char* kMedia = "/private/var/mobile/Media/Songvault/Music";

// Redownloadable tracks of 100, 200, 400 and 800 bytes: in no container, in a hidden one, in a
// visible one, kept local. The library's urgency 0…3 frees 100, 300, 700 and 1500 bytes.
class SongvaultdPurgeProcessTest : public SongvaultdProcessFixture {
protected:
    SongvaultdPurgeProcessTest()
        : SongvaultdProcessFixture(testsupport::DeviceOptions{
              .timeScale = testsupport::kTestTimeScale, .restored = true}) {}

    void SetUp() override {
        SongvaultdProcessFixture::SetUp();
        ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
        fs::create_directories(host(kMedia));
        std::string sql = "INSERT INTO container (container_pid, is_hidden) VALUES (10, 1), (11, "
                          "0);";
        for (int pid = 1; pid <= 4; ++pid) {
            std::ofstream(track(pid)) << std::string(size_t(100) << (pid - 1), 'x');
            sql += "INSERT INTO item (item_pid, title, base_location_id, location, "
                   "is_store_redownloadable) VALUES (" +
                   std::to_string(pid) + ", 'T', 300, 't" + std::to_string(pid) + ".m4a', 1);";
        }
        sql += "INSERT INTO container_item (container_pid, item_pid) VALUES (10, 2), (11, 3);"
               "INSERT INTO item_store (item_pid, is_local) VALUES (4, 1);";
        ASSERT_EQ(exec(kLibrary, sql), "");
    }

    std::string track(int pid) const { return host(kMedia) + "/t" + std::to_string(pid) + ".m4a"; }
    // A cache folder of the Hearthcast root with one file two levels down; its disk usage.
    uint64_t makeCache(const std::string& name, size_t bytes) {
        const std::string folder = cache(name);
        fs::create_directories(folder + "/entry");
        std::ofstream(folder + "/entry/file") << std::string(bytes, 'c');
        return platform::medialib::SV3GetDiskUsageForPath(folder);
    }
    std::string cache(const std::string& name) const {
        return host(platform::hearthcast::HZLibraryCaches::kRootDirectory) + "/" + name;
    }

    // purgectl's answer to one operation; the exit code must be 0.
    Dictionary ask(const std::string& operation, const std::vector<std::string>& args) {
        std::vector<std::string> all = {songvaultd::kSVDHoardpurgeServiceName, operation};
        all.insert(all.end(), args.begin(), args.end());
        auto run = device.run(PURGECTL, all);
        EXPECT_EQ(run.exitCode, 0) << run.err << daemonLog();
        auto plist = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(run.out.data()), run.out.size()));
        if (!plist.ok() || !plist->isDictionary())
            return {};
        return platform::getOr<Dictionary>(
            plist->asDictionary(), operation == "purge" ? kPurge : kPurgeable, Dictionary{});
    }
    size_t registrations() const {
        const std::string log = daemonLog();
        const std::string line = "Registered com.velbin.songvaultd.hoardpurge with Hoardpurge";
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    }
    static uint64_t amount(const Dictionary& reply) {
        return platform::getOr<uint64_t>(reply, "HOARD_PURGE_AMOUNT", 0);
    }
};

TEST_F(SongvaultdPurgeProcessTest, PurgeableIsTheLibrarysAtTheMappedUrgencyPlusEveryCache) {
    const uint64_t caches = makeCache("LibraryA", 5000) + makeCache("LibraryB", 7000);
    // The purge service's urgency 1…4 is the library's 0…3; anything else the lowest.
    const std::pair<int, uint64_t> cases[] = {{0, 100}, {1, 100},  {2, 300},
                                              {3, 700}, {4, 1500}, {5, 100}};
    for (const auto& [urgency, library] : cases) {
        const Dictionary reply =
            ask("purgeable", {"--urgency", std::to_string(urgency), "--volume", "/private/var"});
        EXPECT_EQ(amount(reply), library + caches) << urgency;
        EXPECT_EQ(platform::getOr<int64_t>(reply, "HOARD_PURGE_PURGE_TIMEOUT", 0), 120);
        EXPECT_EQ(platform::getOr<std::string>(reply, "HOARD_PURGE_VOLUME", ""), "/private/var");
    }
}

TEST_F(SongvaultdPurgeProcessTest, APurgeTheLibraryMeetsLeavesTheCaches) {
    const uint64_t caches = makeCache("LibraryA", 5000);
    // Urgency 4 (the library's 3): the least recently played first, tracks 1 and 2.
    const Dictionary reply = ask("purge", {"--amount", "250", "--urgency", "4"});
    EXPECT_EQ(amount(reply), 300u);
    EXPECT_FALSE(fs::exists(track(1)));
    EXPECT_FALSE(fs::exists(track(2)));
    EXPECT_TRUE(fs::exists(track(3)));
    EXPECT_TRUE(fs::exists(cache("LibraryA") + "/entry/file"));
    EXPECT_EQ(amount(ask("purgeable", {"--urgency", "4"})), 1200u + caches);
    EXPECT_EQ(reply.count("HOARD_PURGE_VOLUME"), 0u);
}

// Short of the amount, every cache nobody uses goes, however little was missing; a cache with
// a file held open two levels down stays whole, and only what left the disk is counted.
TEST_F(SongvaultdPurgeProcessTest, AShortPurgeClearsEveryIdleCacheAndCountsWhatLeft) {
    const uint64_t a = makeCache("LibraryA", 5000);
    makeCache("LibraryB", 7000);
    const uint64_t c = makeCache("LibraryC", 9000);
    fs::create_directories(cache("LibraryA") + "/more/deeper");
    std::ofstream(cache("LibraryA") + "/more/deeper/held") << "held open";
    // Deeper than two levels: not looked at.
    const int deep = ::open((cache("LibraryA") + "/more/deeper/held").c_str(), O_RDONLY);
    const int held = ::open((cache("LibraryB") + "/entry/file").c_str(), O_RDONLY);
    ASSERT_GE(deep, 0);
    ASSERT_GE(held, 0);
    const uint64_t aNow = platform::medialib::SV3GetDiskUsageForPath(cache("LibraryA"));
    const Dictionary reply =
        ask("purge", {"--amount", "101", "--urgency", "1", "--volume", "/private/var"});
    ::close(deep);
    ::close(held);
    EXPECT_GE(aNow, a);
    EXPECT_EQ(amount(reply), 100u + aNow + c) << daemonLog();
    EXPECT_FALSE(fs::exists(cache("LibraryA")));
    EXPECT_TRUE(fs::exists(cache("LibraryB") + "/entry/file"));
    EXPECT_FALSE(fs::exists(cache("LibraryC")));
    EXPECT_NE(
        daemonLog().find("Skipping Hearthcast cache at path " + cache("LibraryB") + " (in use)"),
        std::string::npos);
    EXPECT_EQ(platform::getOr<int64_t>(reply, "HOARD_PURGE_PURGE_TIMEOUT", 0), 120);
    EXPECT_EQ(platform::getOr<std::string>(reply, "HOARD_PURGE_VOLUME", ""), "/private/var");
}

TEST_F(SongvaultdPurgeProcessTest, TheCacheNotificationTellsTheLibraryOnlyWhenCachingIsBack) {
    auto notify = [&](const char* enabled) {
        auto run = device.run(PURGECTL, {songvaultd::kSVDHoardpurgeServiceName, "notify",
                                         "--cache-enabled", enabled});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    };
    notify("no");
    notify("yes");
    const std::string log = daemonLog();
    EXPECT_NE(log.find("Hoardpurge has disabled caching"), std::string::npos) << log;
    EXPECT_NE(log.find("Hoardpurge has re-enabled caching - issue a change notification"),
              std::string::npos);
}

// Without Hearthcast's library the daemon still answers, for the library alone; without the
// purge service's it registers nothing.
TEST_F(SongvaultdPurgeProcessTest, MissingLibrariesRegisterNothingOrCountNoCaches) {
    makeCache("LibraryA", 5000);
    const std::string frameworks = host("/System/Library/PrivateFrameworks");
    auto restart = [&] {
        auto control = device.control();
        ASSERT_TRUE(control.ok());
        ASSERT_TRUE(control->stop(songvaultd::kSVDServiceLabel).ok());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return device.servicePid(songvaultd::kSVDServiceLabel) == 0; }));
    };
    restart();
    fs::remove_all(frameworks + "/Hearthcast.framework");
    EXPECT_EQ(amount(ask("purgeable", {"--urgency", "4"})), 1500u);
    EXPECT_EQ(amount(ask("purge", {"--amount", "2000", "--urgency", "4"})), 1500u);
    EXPECT_TRUE(fs::exists(cache("LibraryA")));
    EXPECT_EQ(registrations(), 2u);

    restart();
    fs::remove_all(frameworks + "/Hoardpurge.framework");
    EXPECT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    EXPECT_EQ(registrations(), 2u) << daemonLog();
}

TEST_F(SongvaultdPurgeProcessTest, AnUnentitledCallerIsRefused) {
    makeCache("LibraryA", 5000);
    auto run = device.run(program("songvault_purge_unentitled"),
                          {songvaultd::kSVDHoardpurgeServiceName, "purge", "--amount", "5000"});
    EXPECT_NE(run.exitCode, 0) << run.out;
    EXPECT_TRUE(fs::exists(track(1)));
    EXPECT_TRUE(fs::exists(cache("LibraryA")));
    EXPECT_NE(daemonLog().find("lacks the entitlement com.velbin.private.hoardpurge.service"),
              std::string::npos)
        << daemonLog();
}

} // namespace
} // namespace svdtest
