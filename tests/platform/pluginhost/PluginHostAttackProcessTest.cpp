// Local processes of other users against a running plug-in host's service: idle connections
// that never send, and an entitled caller that floods requests and never reads the answers.
// The host still answers others, is not restarted, and its memory stays bounded.
#include "platform/pluginhost/bulletin/BulletinHostProtocol.h"
#include "platform/pluginhost/bulletin/launch/BulletinHostServiceDefinition.h"
#include "platform/pluginhost/vitalhost/VitalhostProtocol.h"
#include "platform/pluginhost/vitalhost/launch/VitalhostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Process.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using namespace pluginhosttest;
namespace bulletin = platform::pluginhost::bulletin;
namespace vitalhost = platform::pluginhost::vitalhost;

struct Host {
    const char* name;
    std::function<platform::Dictionary()> definition;
    const char* label;
    const char* service;
    const char* selector; // answers one value and takes no argument
};

const Host kHosts[] = {
    {"bulletinhost",
     [] {
         return bulletin::BulletinHostServiceDefinition(bulletin::BulletinHostBuiltHostPath(),
                                                        DUMMY_BULLETIN_PROVIDER,
                                                        "DummyBulletinProvider");
     },
     bulletin::kBulletinHostLabel, bulletin::kBulletinHostControlService,
     "recordedCallsWithReply:"},
    {"vitalhost",
     [] {
         return vitalhost::VitalhostServiceDefinition(vitalhost::VitalhostBuiltHostPath(),
                                                      DUMMY_HEALTH_PLUGIN, "DummyHealthPlugin");
     },
     vitalhost::kVitalhostLabel, vitalhost::kVitalhostControlService, "callsWithReply:"},
};

class PluginHostAttackProcessTest : public ::testing::TestWithParam<Host> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the attackers run as other users";
        ASSERT_TRUE(device_.addService(GetParam().definition()).ok());
        ASSERT_TRUE(device_.start().ok());
        testsupport::letOthersThrough(device_.root());
    }
    bool answers() {
        auto reply = callHost(device_, GetParam().service, GetParam().selector, {});
        return reply.exitCode == 0 && reply.values.size() == 1;
    }
    std::unique_ptr<testsupport::Process> attacker(const std::string& program, const char* uid,
                                                   std::vector<std::string> rest,
                                                   const std::string& out) {
        std::vector<std::string> argv{device_.reachableCopy(program), "--uid", uid,
                                      GetParam().service};
        argv.insert(argv.end(), rest.begin(), rest.end());
        auto started = device_.startProgram(std::move(argv), out);
        EXPECT_TRUE(started);
        return started;
    }

    testsupport::Device device_;
    testsupport::TempDir dir_{"pluginhost-attacks"};
};

TEST_P(PluginHostAttackProcessTest, IdleConnectionsAndAFloodOfUnreadAnswersLeaveOthersServed) {
    ASSERT_TRUE(answers());
    const pid_t host = device_.servicePid(GetParam().label);
    ASSERT_GT(host, 0);
    const long before = testsupport::statusField(host, "VmRSS");

    std::vector<std::unique_ptr<testsupport::Process>> attackers;
    attackers.push_back(attacker(testsupport::builtProgram("tests/platform/tube/tube_idle_client"),
                                 "65534", {"hold", "40"}, dir_.file("hold")));
    attackers.push_back(
        attacker(PLUGINHOST_FLOOD_CLIENT, "65533",
                 {"flood", "4", "2000", std::string("selector=") + GetParam().selector},
                 dir_.file("flood")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return testsupport::readText(dir_.file("flood")).find("flooding") !=
                       std::string::npos &&
                   testsupport::readText(dir_.file("hold")).find("connected") != std::string::npos;
        },
        20s))
        << testsupport::readText(dir_.file("flood")) << testsupport::readText(dir_.file("hold"));

    // Each flooding connection was answered once first: the host took the flooder as entitled.
    EXPECT_NE(testsupport::readText(dir_.file("flood")).find("flooding 4"), std::string::npos);
    EXPECT_TRUE(answers());
    EXPECT_EQ(device_.servicePid(GetParam().label), host);
    if (testsupport::kResidentMemoryIsMeaningful && before > 0) {
        EXPECT_LT(testsupport::statusField(host, "VmRSS"), before + 64 * 1024)
            << "kB resident after the attacks";
    }
    for (auto& a : attackers)
        if (a)
            a->stop(1s);
}

INSTANTIATE_TEST_SUITE_P(Hosts, PluginHostAttackProcessTest, ::testing::ValuesIn(kHosts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
