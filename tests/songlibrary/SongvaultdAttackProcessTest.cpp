// Local processes of other users against the running daemon: idle connections that never
// send, and an admitted caller that never reads its answers. The others are still served and
// the daemon's memory stays bounded. (Links planted in the media tree: the front's tests.)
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

class SongvaultdAttackProcessTest : public SongvaultdProcessFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the attackers run as other users";
        SongvaultdProcessFixture::SetUp();
        testsupport::letOthersThrough(device.root());
    }
    std::unique_ptr<testsupport::Process> attacker(std::vector<std::string> argv,
                                                   const std::string& out) {
        auto started = device.startProgram(std::move(argv), out);
        EXPECT_TRUE(started);
        return started;
    }

    testsupport::TempDir dir{"songvaultd-attacks"};
};

TEST_F(SongvaultdAttackProcessTest, IdleConnectionsAndAFloodOfUnreadAnswersLeaveOthersServed) {
    ASSERT_EQ(steps(kAllowed, {"begin", kLibrary, "2", "end", "T1", "rollback"}),
              (Lines{"begin T1 ok", "end ok"}));
    const pid_t daemon = device.servicePid(songvaultd::kSVDServiceLabel);
    ASSERT_GT(daemon, 0);
    const long before = testsupport::statusField(daemon, "VmRSS");

    std::vector<std::unique_ptr<testsupport::Process>> attackers;
    attackers.push_back(attacker(
        {device.reachableCopy(testsupport::builtProgram("tests/platform/tube/tube_idle_client")),
         "--uid", "65534", songvaultd::kSVDServiceLabel, "hold", "40"},
        dir.file("hold")));
    attackers.push_back(attacker({device.reachableCopy(program("songvault_flood_client")), "--uid",
                                  "65533", songvaultd::kSVDServiceLabel, "flood", "4", "2000",
                                  "selector=performDiagnosticWithCompletionHandler:"},
                                 dir.file("flood")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return testsupport::readText(dir.file("flood")).find("flooding") != std::string::npos &&
                   testsupport::readText(dir.file("hold")).find("connected") != std::string::npos;
        },
        20s))
        << testsupport::readText(dir.file("flood")) << testsupport::readText(dir.file("hold"));

    EXPECT_EQ(steps(kAllowed, {"begin", kLibrary, "0", "update", "T1", "DELETE FROM t WHERE n = 9",
                               "end", "T1", "commit"}),
              (Lines{"begin T1 ok", "update ok", "end ok"}));
    EXPECT_EQ(device.servicePid(songvaultd::kSVDServiceLabel), daemon);
    EXPECT_EQ(column(kLibrary, "SELECT count(*) FROM t"), Lines{"9"});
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
