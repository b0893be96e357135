// Local processes of other users against a running plug-in host's service: idle connections
// that never send, and an entitled caller that floods requests and never reads the answers.
// The host still answers others, is not restarted, and its memory stays bounded.
#include "platform/pluginhost/bulletin/BulletinHostProtocol.h"
#include "platform/pluginhost/bulletin/launch/BulletinHostServiceDefinition.h"
#include "platform/pluginhost/vitalhost/VitalhostProtocol.h"
#include "platform/pluginhost/vitalhost/launch/VitalhostServiceDefinition.h"
#include "tests/platform/pluginhost/HostControlClient.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/ResidentMemoryBound.h"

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
    void attack(const std::string& name, const std::string& program, const char* uid,
                std::vector<std::string> rest) {
        std::vector<std::string> argv{device_.reachableCopy(program), "--uid", uid,
                                      GetParam().service};
        argv.insert(argv.end(), rest.begin(), rest.end());
        attackers_.start(name, std::move(argv));
    }

    testsupport::Device device_;
    testsupport::AttackerSet attackers_{device_, "pluginhost-attacks"};
};

TEST_P(PluginHostAttackProcessTest, IdleConnectionsAndAFloodOfUnreadAnswersLeaveOthersServed) {
    ASSERT_TRUE(answers());
    const pid_t host = device_.servicePid(GetParam().label);
    ASSERT_GT(host, 0);
    const testsupport::ResidentMemoryBound memory(host);

    attack("hold", testsupport::builtProgram("tests/platform/tube/tube_idle_client"), "65534",
           {"hold", "40"});
    attack("flood", PLUGINHOST_FLOOD_CLIENT, "65533",
           {"flood", "4", "2000", std::string("selector=") + GetParam().selector});
    ASSERT_TRUE(attackers_.ready({{"flood", "flooding"}, {"hold", "connected"}}, 20s));

    // Each flooding connection was answered once first: the host took the flooder as entitled.
    EXPECT_NE(attackers_.output("flood").find("flooding 4"), std::string::npos);
    EXPECT_TRUE(answers());
    EXPECT_EQ(device_.servicePid(GetParam().label), host);
    EXPECT_TRUE(memory.held());
}

INSTANTIATE_TEST_SUITE_P(Hosts, PluginHostAttackProcessTest, ::testing::ValuesIn(kHosts),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
