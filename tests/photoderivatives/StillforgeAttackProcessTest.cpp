// Local processes of other users against the running service: idle connections that never
// send, and an entitled caller that never reads its answers. The others are still served and
// the service's memory stays bounded. (Planted links: the shell's tests.)
#include "photoderivatives/SkyshotServicesOptions.h"
#include "tests/photoderivatives/StillforgeProcessFixture.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <memory>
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
    std::unique_ptr<testsupport::Process> attacker(std::vector<std::string> argv,
                                                   const std::string& out) {
        auto started = device.startProgram(std::move(argv), out);
        EXPECT_TRUE(started);
        return started;
    }

    testsupport::TempDir dir{"stillforge-attacks"};
};

TEST_F(StillforgeAttackProcessTest, IdleConnectionsAndAFloodOfUnreadAnswersLeaveOthersServed) {
    ASSERT_EQ(one({"status"}), "status 1");
    const pid_t service = device.servicePid(stillforge::kSTFServiceLabel);
    ASSERT_GT(service, 0);
    const long before = testsupport::statusField(service, "VmRSS");

    std::vector<std::unique_ptr<testsupport::Process>> attackers;
    attackers.push_back(attacker(
        {device.reachableCopy(testsupport::builtProgram("tests/platform/tube/tube_idle_client")),
         "--uid", "65534", stillforge::kSkyshotServiceName, "hold", "40"},
        dir.file("hold")));
    attackers.push_back(attacker({device.reachableCopy(testsupport::builtProgram(
                                      "tests/photoderivatives/clients/skyshot_flood_client")),
                                  "--uid", "65533", stillforge::kSkyshotServiceName, "flood", "4",
                                  "2000", "selector=remoteStatusWithReply:"},
                                 dir.file("flood")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return testsupport::readText(dir.file("flood")).find("flooding") != std::string::npos &&
                   testsupport::readText(dir.file("hold")).find("connected") != std::string::npos;
        },
        20s))
        << testsupport::readText(dir.file("flood")) << testsupport::readText(dir.file("hold"));

    EXPECT_EQ(one({"resize", url("DCIM/small.png"), url("DCIM/served.jpg"),
                   "SkyshotServicesOptionMaximumPixelCountKey=int:100000"}),
              "resized " + url("DCIM/served.jpg"));
    EXPECT_EQ(device.servicePid(stillforge::kSTFServiceLabel), service);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(testsupport::statusField(service, "VmRSS"), before + 64 * 1024)
            << "kB resident after the attacks";
    }
    for (auto& a : attackers)
        if (a)
            a->stop(1s);
}

} // namespace
} // namespace stftest
