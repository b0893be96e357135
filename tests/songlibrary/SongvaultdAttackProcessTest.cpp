// Local processes of other users against the running daemon: idle connections that never
// send, and an admitted caller that never reads its answers. The others are still served and
// the daemon's memory stays bounded. (Links planted in the media tree: the front's tests.)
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

class SongvaultdAttackProcessTest : public SongvaultdProcessFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the attackers run as other users";
        SongvaultdProcessFixture::SetUp();
        testsupport::letOthersThrough(device.root());
    }

    testsupport::AttackerSet attackers{device, "songvaultd-attacks"};
};

TEST_F(SongvaultdAttackProcessTest, IdleConnectionsAndAFloodOfUnreadAnswersLeaveOthersServed) {
    ASSERT_EQ(steps(kAllowed, {"begin", kLibrary, "2", "end", "T1", "rollback"}),
              (Lines{"begin T1 ok", "end ok"}));
    const pid_t daemon = device.servicePid(songvaultd::kSVDServiceLabel);
    ASSERT_GT(daemon, 0);
    const testsupport::ResidentMemoryBound memory(daemon);

    attackers.start("hold", {device.reachableCopy(
                                 testsupport::builtProgram("tests/platform/tube/tube_idle_client")),
                             "--uid", "65534", songvaultd::kSVDServiceLabel, "hold", "40"});
    attackers.start("flood", {device.reachableCopy(program("songvault_flood_client")), "--uid",
                              "65533", songvaultd::kSVDServiceLabel, "flood", "4", "2000",
                              "selector=performDiagnosticWithCompletionHandler:"});
    ASSERT_TRUE(attackers.ready({{"flood", "flooding"}, {"hold", "connected"}}, 20s));

    EXPECT_EQ(steps(kAllowed, {"begin", kLibrary, "0", "update", "T1", "DELETE FROM t WHERE n = 9",
                               "end", "T1", "commit"}),
              (Lines{"begin T1 ok", "update ok", "end ok"}));
    EXPECT_EQ(device.servicePid(songvaultd::kSVDServiceLabel), daemon);
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"9"});
    EXPECT_TRUE(memory.held());
}

} // namespace
} // namespace svdtest
