// Local processes of other users against the daemon's purge service: idle connections that
// never send, and an admitted caller that never reads its answers. The purge service still
// answers others and the daemon's memory stays bounded.
#include "platform/purge/HoardpurgeInstall.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <memory>
#include <unistd.h>

namespace svdtest {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

class SongvaultdPurgeAttackProcessTest : public SongvaultdProcessFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the attackers run as other users";
        SongvaultdProcessFixture::SetUp();
        ASSERT_TRUE(platform::purge::installHoardpurge(device.root()).ok());
        testsupport::letOthersThrough(device.root());
    }
    std::unique_ptr<testsupport::Process> attacker(std::vector<std::string> argv,
                                                   const std::string& out) {
        auto started = device.startProgram(std::move(argv), out);
        EXPECT_TRUE(started);
        return started;
    }
    bool purgeableAnswered() {
        auto run = device.run(PURGECTL, {songvaultd::kSVDHoardpurgeServiceName, "purgeable"});
        return run.exitCode == 0 && run.out.find("HOARD_PURGE_PURGE_TIMEOUT") != std::string::npos;
    }

    testsupport::TempDir dir{"songvaultd-purge-attacks"};
};

TEST_F(SongvaultdPurgeAttackProcessTest, IdleConnectionsAndAFloodLeaveThePurgeServiceAnswering) {
    ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    ASSERT_TRUE(purgeableAnswered()) << daemonLog();
    const pid_t daemon = device.servicePid(songvaultd::kSVDServiceLabel);
    ASSERT_GT(daemon, 0);
    const long before = testsupport::statusField(daemon, "VmRSS");

    std::vector<std::unique_ptr<testsupport::Process>> attackers;
    attackers.push_back(attacker(
        {device.reachableCopy(testsupport::builtProgram("tests/platform/tube/tube_idle_client")),
         "--uid", "65534", songvaultd::kSVDHoardpurgeServiceName, "hold", "40"},
        dir.file("hold")));
    attackers.push_back(attacker({device.reachableCopy(program("songvault_purge_flood_client")),
                                  "--uid", "65533", songvaultd::kSVDHoardpurgeServiceName, "flood",
                                  "4", "2000", "HOARD_PURGE_OPERATIONS=x"},
                                 dir.file("flood")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return testsupport::readText(dir.file("flood")).find("flooding") != std::string::npos &&
                   testsupport::readText(dir.file("hold")).find("connected") != std::string::npos;
        },
        20s))
        << testsupport::readText(dir.file("flood")) << testsupport::readText(dir.file("hold"));

    EXPECT_TRUE(purgeableAnswered()) << daemonLog();
    EXPECT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    EXPECT_EQ(device.servicePid(songvaultd::kSVDServiceLabel), daemon);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(testsupport::statusField(daemon, "VmRSS"), before + 64 * 1024)
            << "kB resident after the attacks";
    }
    for (auto& a : attackers)
        if (a)
            a->stop(1s);
}

} // namespace
} // namespace svdtest
