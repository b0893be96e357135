// Local processes of other users against the daemon's purge service: idle connections that
// never send, and an admitted caller that never reads its answers. The purge service still
// answers others and the daemon's memory stays bounded.
#include "platform/purge/HoardpurgeInstall.h"
#include "songlibrary/Daemon/service/SVDSongvaultProtocol.h"
#include "tests/songlibrary/SongvaultdProcessFixture.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/ResidentMemoryBound.h"

#include <chrono>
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
    bool purgeableAnswered() {
        auto run = device.run(PURGECTL, {songvaultd::kSVDHoardpurgeServiceName, "purgeable"});
        return run.exitCode == 0 && run.out.find("HOARD_PURGE_PURGE_TIMEOUT") != std::string::npos;
    }

    testsupport::AttackerSet attackers{device, "songvaultd-purge-attacks"};
};

TEST_F(SongvaultdPurgeAttackProcessTest, IdleConnectionsAndAFloodLeaveThePurgeServiceAnswering) {
    ASSERT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    ASSERT_TRUE(purgeableAnswered()) << daemonLog();
    const pid_t daemon = device.servicePid(songvaultd::kSVDServiceLabel);
    ASSERT_GT(daemon, 0);
    const testsupport::ResidentMemoryBound memory(daemon);

    attackers.start(
        "hold",
        {device.reachableCopy(testsupport::builtProgram("tests/platform/tube/tube_idle_client")),
         "--uid", "65534", songvaultd::kSVDHoardpurgeServiceName, "hold", "40"});
    attackers.start("flood", {device.reachableCopy(program("songvault_purge_flood_client")),
                              "--uid", "65533", songvaultd::kSVDHoardpurgeServiceName, "flood", "4",
                              "2000", "HOARD_PURGE_OPERATIONS=x"});
    ASSERT_TRUE(attackers.ready({{"flood", "flooding"}, {"hold", "connected"}}, 20s));

    EXPECT_TRUE(purgeableAnswered()) << daemonLog();
    EXPECT_EQ(steps(kAllowed, {"validate", kLibrary}), Lines{"validate ok"});
    EXPECT_EQ(device.servicePid(songvaultd::kSVDServiceLabel), daemon);
    EXPECT_TRUE(memory.held());
}

} // namespace
} // namespace svdtest
