// Unprivileged local processes against the running daemon: idle connections, a flood of
// requests whose replies are never read, huge and unfinished frames. Other clients are still
// answered at once, by the same process, and its memory stays bounded. A caller that execs a
// privileged program mid-request gains nothing, and links planted where the database lives
// are never followed.
#include "consent/launch/PRVServiceDefinition.h"
#include "platform/foundation/PropertyList.h"
#include "tests/consent/GrantdDevice.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/ResidentMemoryBound.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <span>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using platform::Dictionary;

class GrantdAttackProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the attackers run as other users";
        ASSERT_NO_FATAL_FAILURE(prvtest::addGrantd(device));
        testsupport::letOthersThrough(device.root());
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    // Within `timeout`, or a failure.
    Dictionary getOverride(std::chrono::milliseconds timeout = 30s) {
        auto result =
            device.run(testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
                       {"function=PRVAccessGetOverride", "service=kPRVServiceCamera"}, {}, timeout);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }

    std::string socketPath() const {
        return device.hostPath("/private/var/run/tube/") + grantd::kPRVServiceName;
    }

    testsupport::Device device;
    testsupport::AttackerSet attackers{device, "grantd-attacks"};
};

// Out of descriptors, the listener reports its error once, and the daemon serves again when
// the connections that used them up are gone.
TEST_F(GrantdAttackProcessTest, AListenerOutOfDescriptorsIsLoggedAndServesAgain) {
    ASSERT_EQ(getOverride(), (Dictionary{{"result", true}}));
    const pid_t daemon = device.servicePid(grantd::kPRVServiceLabel);
    ASSERT_GT(daemon, 0);
    rlimit lowered{};
    ASSERT_EQ(::prlimit(daemon, RLIMIT_NOFILE, nullptr, &lowered), 0);
    lowered.rlim_cur = testsupport::openDescriptors(daemon) + 8;
    ASSERT_EQ(::prlimit(daemon, RLIMIT_NOFILE, &lowered, nullptr), 0);

    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    attackers.start("hold", {idle, "--uid", "65534", grantd::kPRVServiceName, "hold", "40"});
    const std::string line = "service handler: " + std::string(std::strerror(EMFILE));
    auto count = [&] {
        const std::string log = device.serviceLog(grantd::kPRVServiceLabel);
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(testsupport::waitUntil([&] { return count() == 1; }, 20s))
        << device.serviceLog(grantd::kPRVServiceLabel);

    attackers.stop(0s);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            return getOverride() == Dictionary{{"result", true}};
        },
        20s));
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon);
}

TEST_F(GrantdAttackProcessTest, FloodsAndBadFramesNeitherStallNorGrowTheDaemon) {
    ASSERT_EQ(getOverride(), (Dictionary{{"result", true}}));
    const pid_t daemon = device.servicePid(grantd::kPRVServiceLabel);
    ASSERT_GT(daemon, 0);
    const testsupport::ResidentMemoryBound memory(daemon);

    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const std::string frames =
        testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker");
    attackers.start("hold", {idle, "--uid", "65534", grantd::kPRVServiceName, "hold", "40"});
    attackers.start("flood", {idle, "--uid", "65533", grantd::kPRVServiceName, "flood", "4", "2000",
                              "function=PRVAccessGetOverride", "service=kPRVServiceCamera"});
    attackers.start("data", {frames, socketPath(), "data", "4", "8000000"});
    attackers.start("partial", {frames, socketPath(), "partial", "4", "4000000"});
    ASSERT_TRUE(
        attackers.ready({{"flood", "flooding"}, {"data", "sent"}, {"partial", "sent"}}, 20s));

    // Answered while the attackers hold: how fast depends on the machine's load.
    EXPECT_EQ(getOverride(), (Dictionary{{"result", true}}));
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon);
    EXPECT_TRUE(memory.held());
}

// Every request reads the database on its serial queue: however many connections keep reads
// coming, that queue's work still gets a thread, and another client is answered.
TEST_F(GrantdAttackProcessTest, PipelinedReadsOnManyConnectionsLeaveOthersAnswered) {
    const Dictionary answered{{"result", true}};
    ASSERT_EQ(getOverride(), answered);
    const pid_t daemon = device.servicePid(grantd::kPRVServiceLabel);
    attackers.start("pipeline", {testsupport::builtProgram("tests/platform/tube/tube_idle_client"),
                                 "--uid", "65534", grantd::kPRVServiceName, "pipeline", "250", "16",
                                 "function=PRVAccessGetOverride", "service=kPRVServiceCamera"});
    ASSERT_TRUE(attackers.ready({{"pipeline", "pipelining"}}, 60s));
    EXPECT_NE(attackers.output("pipeline").find("pipelining 250"), std::string::npos);

    // A generous bound: the point is being answered at all while the reads go on.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(getOverride(10s), answered) << "request " << i << " during the reads";
    attackers.stop();
    EXPECT_EQ(getOverride(10s), answered) << "after the reads";
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon);
}

// On a device whose kernel tracks process images, so a token tells an exec apart.
class GrantdImageAttackProcessTest : public ::testing::Test {
protected:
    GrantdImageAttackProcessTest() : device(testsupport::DeviceOptions{false, 1.0, true}) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(prvtest::addGrantd(device));
        auto started = device.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    Dictionary ask(const char* client, const std::vector<std::string>& args) {
        auto result = device.run(
            testsupport::builtProgram(std::string("tests/consent/clients/") + client), args);
        auto reply = platform::readPropertyList(
            std::span(reinterpret_cast<const uint8_t*>(result.out.data()), result.out.size()));
        if (result.exitCode != 0 || !reply || !reply->isDictionary())
            return {{"failed", result.out + result.err}};
        return reply->asDictionary();
    }
    std::string prvDirectory() const { return device.hostPath("/private/var/mobile/Library/PRV"); }
    void restartDaemon() {
        const pid_t pid = device.servicePid(grantd::kPRVServiceLabel);
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return device.servicePid(grantd::kPRVServiceLabel) != pid; }));
    }

    testsupport::Device device;
    testsupport::TempDir decoy{"grantd-decoy"};
};

const std::vector<std::string> kGet{"function=PRVAccessGetOverride", "service=kPRVServiceCamera"};

// A caller that sends and then becomes another program is judged as the program that sent:
// the new one's entitlements are never lent to the request, and the daemon keeps serving.
TEST_F(GrantdImageAttackProcessTest, AnExecMidRequestGainsNoEntitlement) {
    const std::string manager =
        testsupport::builtProgram("tests/consent/clients/grantd_client_manager");
    const pid_t daemon = [&] {
        EXPECT_EQ(ask("grantd_client_plain", kGet), (Dictionary{{"result", true}}));
        return device.servicePid(grantd::kPRVServiceLabel);
    }();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto result =
            device.run(testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
                       {"--exec-after-send", manager, "function=PRVAccessSetOverride",
                        "service=kPRVServiceCamera", "override=true"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    EXPECT_EQ(device.servicePid(grantd::kPRVServiceLabel), daemon);
    EXPECT_EQ(ask("grantd_client_plain", kGet), (Dictionary{{"result", true}}));
    EXPECT_EQ(ask("grantd_client_manager",
                  {"function=PRVAccessSetOverride", "service=kPRVServiceCamera", "override=true"}),
              (Dictionary{{"result", true}}));
    EXPECT_EQ(ask("grantd_client_plain", kGet), (Dictionary{{"override", true}, {"result", true}}));
}

// The same for an access request: the new program's entitlement to the service is never the
// sender's, however far the request got before the exec.
TEST_F(GrantdImageAttackProcessTest, AnExecMidAccessRequestIsNotGrantedByTheNewProgram) {
    const std::string entitled =
        testsupport::builtProgram("tests/consent/clients/grantd_client_entitled");
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto result =
            device.run(testsupport::builtProgram("tests/consent/clients/grantd_client_plain"),
                       {"--exec-after-send", entitled, "function=PRVAccessRequest",
                        "service=kPRVServicePhotos"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    auto granted = ask("grantd_client_entitled",
                       {"function=PRVAccessRequest", "service=kPRVServicePhotos"});
    EXPECT_TRUE(platform::getOr<bool>(granted, "result", false)) << platform::Value(granted).description();
    // Only the entitled program's own request was granted by its entitlement.
    const std::string log = device.serviceLog(grantd::kPRVServiceLabel);
    const std::string grant = "via entitlement 'com.velbin.private.prv.allow'";
    size_t grants = 0;
    for (size_t at = log.find(grant); at != std::string::npos; at = log.find(grant, at + 1))
        ++grants;
    EXPECT_EQ(grants, 1u) << log;
}

TEST_F(GrantdImageAttackProcessTest, LinksPlantedForTheDatabaseAreNotFollowed) {
    namespace fs = std::filesystem;
    const std::string kept = decoy.file("keep");
    std::ofstream(kept) << "precious";
    fs::create_directories(fs::path(prvDirectory()).parent_path());
    fs::create_symlink(decoy.path(), prvDirectory());
    EXPECT_EQ(ask("grantd_client_plain", kGet), Dictionary{});
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(decoy.file("PRV.db")));

    restartDaemon();
    fs::remove(prvDirectory());
    fs::create_directories(prvDirectory());
    const std::string target = decoy.file("target.db");
    std::ofstream(target) << "not a database at all, and not ours to wipe";
    fs::create_symlink(target, prvDirectory() + "/PRV.db");
    EXPECT_EQ(ask("grantd_client_plain", kGet), Dictionary{});
    EXPECT_EQ(testsupport::readText(target), "not a database at all, and not ours to wipe");
    EXPECT_TRUE(fs::is_symlink(prvDirectory() + "/PRV.db"));

    // Once the link is gone the database is made where it belongs.
    restartDaemon();
    fs::remove(prvDirectory() + "/PRV.db");
    EXPECT_EQ(ask("grantd_client_plain", kGet), (Dictionary{{"result", true}}));
    EXPECT_TRUE(fs::is_regular_file(prvDirectory() + "/PRV.db"));
}

} // namespace
