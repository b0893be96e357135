// Local processes of other users against the running service: idle connections that never
// send, and entitled callers that never read their answers or their work's progress. The
// others are still served and the service's memory stays bounded. (Planted links: the
// shell's tests.)
#include "photoderivatives/SkyshotServicesOptions.h"
#include "tests/photoderivatives/StillforgeProcessFixture.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/ResidentMemoryBound.h"

#include <chrono>
#include <unistd.h>

namespace stftest {
namespace {

using namespace std::chrono_literals;

class StillforgeAttackProcessTest : public StillforgeProcessFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the attackers run as other users";
        StillforgeProcessFixture::SetUp();
        testsupport::letOthersThrough(device.root());
    }
    std::string program(const std::string& built) const {
        return device.reachableCopy(testsupport::builtProgram(built));
    }
    // With idle connections held and an entitled attacker (`attack`, after the service's
    // name) going, another caller's resize is served by the same process, whose memory stays
    // bounded.
    void expectOthersServedDespite(const std::string& name, const std::vector<std::string>& attack,
                                   const std::string& readyLine) {
        ASSERT_EQ(one({"status"}), "status 1");
        const pid_t service = device.servicePid(stillforge::kSTFServiceLabel);
        ASSERT_GT(service, 0);
        const testsupport::ResidentMemoryBound memory(service);

        attackers.start("hold", {program("tests/platform/tube/tube_idle_client"), "--uid", "65534",
                                 stillforge::kSkyshotServiceName, "hold", "40"});
        std::vector<std::string> argv{
            program("tests/photoderivatives/clients/skyshot_flood_client"), "--uid", "65533",
            stillforge::kSkyshotServiceName};
        argv.insert(argv.end(), attack.begin(), attack.end());
        attackers.start(name, std::move(argv));
        ASSERT_TRUE(attackers.ready({{name, readyLine}, {"hold", "connected"}}, 20s));

        EXPECT_EQ(one({"resize", url("DCIM/small.png"), url("DCIM/served.jpg"),
                       "SkyshotServicesOptionMaximumPixelCountKey=int:100000"}),
                  "resized " + url("DCIM/served.jpg"));
        EXPECT_EQ(device.servicePid(stillforge::kSTFServiceLabel), service);
        EXPECT_TRUE(memory.held());
    }

    testsupport::AttackerSet attackers{device, "stillforge-attacks"};
};

TEST_F(StillforgeAttackProcessTest, IdleConnectionsAndAFloodOfUnreadAnswersLeaveOthersServed) {
    expectOthersServedDespite("flood", {"flood", "4", "2000", "selector=remoteStatusWithReply:"},
                              "flooding");
}

// A caller that asks for a GIF with progress and polls that progress without reading the
// answers: those answered at once and those held until it moves wait on the unread
// connection. The movie is missing, so the GIF is answered at once: a real export's own
// working set would swamp the memory bound.
TEST_F(StillforgeAttackProcessTest, AProgressPolledButNeverReadLeavesOthersServed) {
    expectOthersServedDespite("progress",
                              {"progress", "1", "2000",
                               "remoteGenerateGIFForVideoAtURL:destinationURL:reply:",
                               url("DCIM/missing.mov"), url("DCIM/unread.gif")},
                              "flooding 1");
}

} // namespace
} // namespace stftest
