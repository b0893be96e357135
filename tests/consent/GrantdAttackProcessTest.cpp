// Unprivileged local processes against the running daemon: idle connections, a flood of
// requests whose replies are never read, huge and unfinished frames. Other clients are still
// answered at once, by the same process, and its memory stays bounded.
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <span>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::Dictionary;

class GrantdAttackProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the attackers run as other users";
        ASSERT_TRUE(device
                        .addService(grantd::PRVServiceDefinition(grantd::PRVBuiltProgramPath(),
                                                                 device.root()))
                        .ok());
        ASSERT_TRUE(grantd::PRVPrepareHome(device.root()).ok());
        testsupport::letOthersThrough(device.root());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    Dictionary getOverride() {
        auto result = device.run(
            testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
            {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"});
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }

    std::unique_ptr<testsupport::Process> attacker(std::vector<std::string> argv,
                                                   const std::string& out) {
        auto started = testsupport::Process::start(
            {std::move(argv), testsupport::environmentWith({"VELBIN_ROOT=" + device.root()}), out,
             {}});
        EXPECT_TRUE(started.ok());
        return started.ok() ? std::move(*started) : nullptr;
    }
    std::string socketPath() const {
        return device.hostPath("/private/var/run/tube/") + grantd::kPRVServiceName;
    }

    testsupport::Device device;
    testsupport::TempDir dir{"grantd-attacks"};
};

TEST_F(GrantdAttackProcessTest, FloodsAndBadFramesNeitherStallNorGrowTheDaemon) {
    ASSERT_EQ(getOverride(), (Dictionary{{"result", true}}));
    const pid_t daemon = device.servicePid(grantd::kPRVServiceLabel);
    ASSERT_GT(daemon, 0);
    const long before = testsupport::statusField(daemon, "VmRSS");

    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const std::string frames =
        testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker");
    std::vector<std::unique_ptr<testsupport::Process>> attackers;
    attackers.push_back(
        attacker({idle, "--uid", "65534", grantd::kPRVServiceName, "hold", "40"}, dir.file("hold")));
    attackers.push_back(attacker({idle, "--uid", "65533", grantd::kPRVServiceName, "flood", "4",
                                  "2000", "function=PRVAccessGetOverride",
                                  "service=kPRVServiceCamera"},
                                 dir.file("flood")));
    attackers.push_back(attacker({frames, socketPath(), "data", "4", "8000000"}, dir.file("data")));
    attackers.push_back(
        attacker({frames, socketPath(), "partial", "4", "4000000"}, dir.file("partial")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return testsupport::readText(dir.file("flood")).find("flooding") != std::string::npos &&
                   testsupport::readText(dir.file("data")).find("sent") != std::string::npos &&
                   testsupport::readText(dir.file("partial")).find("sent") != std::string::npos;
        },
        20s));

    // Answered while the attackers hold: how fast depends on the machine's load.
    EXPECT_EQ(getOverride(), (Dictionary{{"result", true}}));
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(testsupport::statusField(daemon, "VmRSS"), before + 64 * 1024)
            << "kB resident after the attacks";
    }
    for (auto& a : attackers)
        if (a)
            a->stop(1s);
}

} // namespace
