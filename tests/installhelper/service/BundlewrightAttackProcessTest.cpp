// Unprivileged local processes against the running helper: floods of idle connections and
// of unread requests, large and unfinished frames, an exec in the middle of a request and a
// link planted in its world-writable log directory. The install daemon is still served at
// once, the helper's memory stays bounded, and nothing is written through the link.
#include "platform/tube/ServiceSocket.h"
#include "tests/installhelper/service/BundlewrightProcessFixture.h"
#include "tests/support/AttackerSet.h"
#include "tests/support/ResidentMemoryBound.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <fcntl.h>

namespace bundlewrighttest {
namespace {

using namespace std::chrono_literals;
using platform::Dictionary;
constexpr uid_t kInstallDaemonUser = 33;

class BundlewrightAttackProcessTest : public BundlewrightProcessFixture {
protected:
    std::string socketPath() const {
        return host("/private/var/run/tube/") + installhelper::kZEHServiceLabel;
    }

    testsupport::AttackerSet attackers{device, "bundlewright-attacks"};
};

TEST_F(BundlewrightAttackProcessTest, FloodsAndBadFramesNeitherStallNorGrowTheHelper) {
    ASSERT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    const pid_t helper = device.servicePid(installhelper::kZEHServiceLabel);
    ASSERT_GT(helper, 0);
    const testsupport::ResidentMemoryBound memory(helper);

    const std::string idle = testsupport::builtProgram("tests/platform/tube/tube_idle_client");
    const std::string frames =
        testsupport::builtProgram("tests/containers/front/clients/crated_frame_attacker");
    attackers.start("hold",
                    {idle, "--uid", "65534", installhelper::kZEHServiceLabel, "hold", "40"});
    // Admitted (it holds the entitlement) and never reading what it is answered.
    const std::string flooder =
        testsupport::builtProgram("tests/installhelper/service/clients/bundlewright_flood_client");
    attackers.start("flood", {flooder, "--uid", "65533", installhelper::kZEHServiceLabel, "flood",
                              "4", "2000", "selector=migrateMobileContentWithCompletion:"});
    // And one that floods the requests run as the mobile user, each on a thread of its own.
    attackers.start("flood-mobile",
                    {flooder, "--uid", "65532", installhelper::kZEHServiceLabel, "flood", "4",
                     "2000", "selector=migrateSystemAppDataWithCompletion:"});
    attackers.start("data", {frames, socketPath(), "data", "4", "8000000"});
    attackers.start("partial", {frames, socketPath(), "partial", "4", "4000000"});
    ASSERT_TRUE(attackers.ready({{"flood", "flooding"},
                                 {"flood-mobile", "flooding"},
                                 {"data", "sent"},
                                 {"partial", "sent"}},
                                20s));

    const auto start = std::chrono::steady_clock::now();
    const std::string app = host("/private/var/stowd/Library/Incoming/Calm.app");
    write(app + "/Info.plist");
    EXPECT_EQ(errorCode(ask(kAllowed, {"stage", app})), 0) << helperLog();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(device.servicePid(installhelper::kZEHServiceLabel), helper);
    EXPECT_TRUE(memory.held());
}

TEST_F(BundlewrightAttackProcessTest, AnExecMidRequestLeavesTheHelperServing) {
    const std::string app = host("/private/var/stowd/Library/Incoming/Exec.app");
    write(app + "/Info.plist");
    Dictionary gone = ask(kAllowed, {"stage", app, "--exec-mid-request"});
    EXPECT_EQ(gone.count("failed"), 1u) << "the exec'd program prints nothing";
    Dictionary harbor = ask(kAllowed, {"harbor", "com.example.gone", "2",
                                       host("/private/var/mobile/Missing"), "--exec-mid-request"});
    EXPECT_EQ(harbor.count("failed"), 1u);
    const std::string other = host("/private/var/stowd/Library/Incoming/After.app");
    write(other + "/Info.plist");
    EXPECT_EQ(errorCode(ask(kAllowed, {"stage", other})), 0) << helperLog();
}

// The helper log directory is everyone's (sticky): a link planted where the log goes is not
// followed by the superuser, and the old logs moved in are links moved as links.
TEST_F(BundlewrightAttackProcessTest, ALinkPlantedForTheLogIsNeverWrittenThrough) {
    ASSERT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    const std::string helperLogs = helperLogDirectory();
    ASSERT_FALSE(helperLogs.empty());
    auto control = device.control();
    ASSERT_TRUE(control.ok());
    ASSERT_TRUE(control->stop(installhelper::kZEHServiceLabel).ok());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return device.servicePid(installhelper::kZEHServiceLabel) == 0; }, 10s));

    const std::string victim = host("/private/var/root/victim");
    write(victim, "untouched");
    fs::remove(helperLogs + "/berthkit_helper.log");
    ASSERT_EQ(::symlink(victim.c_str(), (helperLogs + "/berthkit_helper.log").c_str()), 0);
    const std::string oldLog =
        host("/private/var/stowd/Library/Logs/Berthkit/berthkit_helper.log.0");
    fs::create_directories(fs::path(oldLog).parent_path());
    ASSERT_EQ(::symlink(victim.c_str(), oldLog.c_str()), 0);

    EXPECT_EQ(ask(kAllowed, {"stage", "--null"}).count("error"), 1u);
    EXPECT_EQ(testsupport::readText(victim), "untouched");
    EXPECT_TRUE(fs::is_symlink(helperLogs + "/berthkit_helper.log.0"));
    EXPECT_EQ(statOf(victim).st_uid, 0u);
}

// The install daemon's user owns its Logs folder and may swap it, or the old logs' folder in
// it, for a link to a folder only root may read: nothing is moved out of that folder.
TEST_F(BundlewrightAttackProcessTest, OldLogsAreNotMovedThroughALinkPlantedAboveThem) {
    ASSERT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    const std::string helperLogs = helperLogDirectory();
    ASSERT_FALSE(helperLogs.empty());
    const std::string logs = host("/private/var/stowd/Library/Logs");
    const std::string secret = host("/private/var/root/secret-logs");
    const char* plantedAt[] = {"Berthkit", ""};
    for (const char* at : plantedAt) {
        SCOPED_TRACE(*at ? "the old logs' folder" : "the Logs folder");
        auto control = device.control();
        ASSERT_TRUE(control.ok());
        ASSERT_TRUE(control->stop(installhelper::kZEHServiceLabel).ok());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return device.servicePid(installhelper::kZEHServiceLabel) == 0; }, 10s));
        fs::remove_all(logs);
        fs::remove_all(secret);
        fs::remove(helperLogs + "/berthkit_helper.log.0");
        // What the link reaches holds a file by the old log's name, where the link leads.
        const std::string reached = *at ? secret : secret + "/Berthkit";
        write(reached + "/berthkit_helper.log.0", "root's");
        ASSERT_EQ(::chmod(secret.c_str(), 0700), 0);
        const std::string link = *at ? logs + "/" + at : logs;
        fs::create_directories(fs::path(link).parent_path());
        for (const std::string& own :
             {host("/private/var/stowd"), fs::path(logs).parent_path().string(),
              *at ? logs : std::string()})
            if (!own.empty()) {
                ASSERT_EQ(::chown(own.c_str(), kInstallDaemonUser, kInstallDaemonUser), 0);
            }
        fs::create_directory_symlink(secret, link);
        ASSERT_EQ(::lchown(link.c_str(), kInstallDaemonUser, kInstallDaemonUser), 0);

        EXPECT_EQ(ask(kAllowed, {"stage", "--null"}).count("error"), 1u);
        EXPECT_EQ(testsupport::readText(reached + "/berthkit_helper.log.0"), "root's");
        EXPECT_FALSE(fs::exists(fs::symlink_status(helperLogs + "/berthkit_helper.log.0")));
        EXPECT_TRUE(fs::is_symlink(link));
    }
    fs::remove(logs);
}

// A FIFO or another user's file left at the log's name neither stops the helper at start-up
// nor gets a line: the helper logs to a file of its own made at that name.
TEST_F(BundlewrightAttackProcessTest, WhatOthersLeaveAtTheLogsNameNeitherStopsNorReadsIt) {
    ASSERT_EQ(ask(kAllowed, {"wipe"}), Dictionary{});
    const std::string helperLogs = helperLogDirectory();
    ASSERT_FALSE(helperLogs.empty());
    const std::string log = helperLogs + "/berthkit_helper.log";
    struct Case {
        const char* name;
        void (*plant)(const std::string& at);
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
        {"another user's file",
         [](const std::string& at) {
             write(at, "");
             ASSERT_EQ(::chown(at.c_str(), 501, 501), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto control = device.control();
        ASSERT_TRUE(control.ok());
        ASSERT_TRUE(control->stop(installhelper::kZEHServiceLabel).ok());
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return device.servicePid(installhelper::kZEHServiceLabel) == 0; }, 10s));
        fs::remove(log);
        c.plant(log);
        // Held open as its planter would, to see whether any line reaches it.
        int planted = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(planted, 0);

        const std::string app = host("/private/var/stowd/Library/Incoming/Logged.app");
        write(app + "/Info.plist");
        EXPECT_EQ(errorCode(ask(kAllowed, {"stage", app})), 0) << helperLog();
        EXPECT_EQ(ask(kPlain, {"wipe"}).count("failed"), 1u) << "a refusal writes a line";
        char got[256];
        EXPECT_LE(::read(planted, got, sizeof got), 0) << "no line reached what was planted";
        ::close(planted);
        const struct stat st = statOf(log);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_NE(testsupport::readText(log).find("connection attempt from pid "),
                  std::string::npos);
    }
}

} // namespace
} // namespace bundlewrighttest
