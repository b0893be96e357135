// lockvaultd as the service manager runs it: defined by the restore, started once the
// early-boot pass is done, and started again whenever it dies.
#include "keybag/daemon/LVNotificationPort.h"
#include "keybag/daemon/LVStartup.h"
#include "keybag/launch/LVServiceDefinition.h"
#include "keybag/service/LVTUBEProtocol.h"
#include "keybag/sessions/LVUserLookupService.h"
#include "keybag/userswitch/RDProtocols.h"
#include "platform/foundation/DevicePath.h"
#include "platform/fs/ProtectionClass.h"
#include "platform/notify/Notify.h"
#include "platform/simkernel/KernelFacilities.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"
#include "tests/keybag/support/KeybagServiceClient.h"
#include "tests/support/BuiltPrograms.h"
#include "tests/support/Device.h"
#include "tests/support/WaitUntil.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lockvaultd {
namespace {

namespace protocol = platform::svcmgr::protocol;
using platform::Dictionary;
using platform::Value;

// An upper limit for polling, not a delay: waits end as soon as their condition holds.
constexpr auto kPatience = std::chrono::seconds(20);
constexpr const char* kBackupCache = "/private/var/keybags/backup/backup_keys_cache.db";

// Names the daemon serves through sockets the manager owns; socketFiles looks up each of them.
constexpr const char* kServiceNames[] = {kLVTUBEServiceName, kRDServiceName,
                                         kLVUserLookupServiceName, kLVNotificationPortName};

class LockvaultdLaunchProcessTest : public ::testing::Test {
protected:
    // A restored device booting: the manager runs the early-boot pass, then the daemon.
    void SetUp() override {
        auto started = device_.start();
        ASSERT_TRUE(started.ok()) << started.error().description();
    }

    // The daemon's pid once it runs and is not `gone`; 0 when none came.
    pid_t runningDaemon(pid_t gone = 0) {
        pid_t pid = 0;
        testsupport::waitUntil(
            [&] {
                pid = device_.servicePid(kLVServiceLabel);
                return pid != 0 && pid != gone;
            },
            kPatience);
        // A timeout can leave pid at the old value, when the manager still lists the dead daemon,
        // or at 0. The first is turned into 0 here, so callers test for 0 alone.
        return pid != gone ? pid : 0;
    }

    // Which socket file serves each name: the manager's stays the same across restarts.
    static std::map<std::string, ino_t> socketFiles() {
        std::map<std::string, ino_t> files;
        for (const char* name : kServiceNames) {
            struct stat st {};
            // A name whose socket is missing is left out, so the size of the map shows whether all
            // are there.
            if (::stat(protocol::serviceSocketPath(name).c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
                files[name] = st.st_ino;
        }
        return files;
    }

    // Asks two of the services, since a running process need not answer yet or on every name. It
    // returns void because ASSERT needs that.
    void expectServing() {
        testing::KeybagReply state = testing::callKeybagService(
            device_.root(), testing::KeybagCaller::Device,
            "getDeviceLockState:needsExtended:withReply:", {"--int", "-1", "--bool", "0"});
        EXPECT_TRUE(state.answered) << state.output;
        EXPECT_EQ(state.error, 0);

        auto lookup = platform::tube::Connection::create(kLVUserLookupServiceName);
        // The handler is set before resume, after which events may arrive; the answer itself comes
        // back from the synchronous send.
        lookup->setEventHandler([](const platform::tube::Event&) {});
        lookup->resume();
        platform::tube::Event reply = lookup->sendWithReplySync({{"reqtype", "available"}});
        // Cancelled before the ASSERT, which would otherwise leave the function with the
        // connection open.
        lookup->cancel();
        ASSERT_TRUE(reply.isMessage()) << reply.description();
        EXPECT_EQ(reply.message().body(), (Dictionary{{"available", true}}));
    }

    static int32_t classOf(const char* devicePath) {
        int fd = ::open(platform::DevicePath(devicePath).c_str(), O_RDONLY | O_CLOEXEC);
        int32_t protectionClass = -1;
        platform::fs::getProtectionClass(fd, &protectionClass);
        ::close(fd);
        return protectionClass;
    }

    // A member, so each test boots a device of its own.
    testsupport::Device device_{
        {.timeScale = testsupport::kTestTimeScale, .withKernel = true, .restored = true}};
};

TEST_F(LockvaultdLaunchProcessTest, ServesThroughTheManagersSocketsAndComesBackAfterAKill) {
    const pid_t first = runningDaemon();
    ASSERT_NE(first, 0) << "the manager did not start lockvaultd";
    // Taken before the kill, to compare inode numbers afterwards: a socket bound again at the same
    // path would be a new file with, as a rule, another inode.
    const auto files = socketFiles();
    EXPECT_EQ(files.size(), std::size(kServiceNames));
    expectServing();

    // SIGKILL cannot be caught, so the daemon gets no chance to tidy up or restart itself.
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    const pid_t second = runningDaemon(first);
    ASSERT_NE(second, 0) << "the manager did not start lockvaultd again";
    expectServing();
    EXPECT_EQ(socketFiles(), files) << "a daemon bound a socket of its own";
    EXPECT_EQ(device_.service(kLVServiceLabel)[protocol::kListStartCountKey], Value(int64_t(2)));
}

// The definition's launch event is the one the daemon's handler knows: the first unlock moves
// the backup-keys cache to class C.
TEST_F(LockvaultdLaunchProcessTest, TheFirstUnlockNotificationReachesTheDaemon) {
    ASSERT_NE(runningDaemon(), 0);
    {
        // The temporary stream closes at the end of this statement, so the file exists with its
        // contents before it is opened below.
        std::ofstream(platform::DevicePath(kBackupCache)) << "db";
        int fd = ::open(platform::DevicePath(kBackupCache).c_str(), O_RDONLY | O_CLOEXEC);
        // Starts in class D, so that finding class C later proves that the file was moved.
        ASSERT_EQ(platform::fs::setProtectionClass(fd, platform::fs::kProtectionClassD),
                  0);
        ::close(fd);
    }
    ASSERT_EQ(notify_post(kLVFirstUnlockEvent), NOTIFY_STATUS_OK);
    // The notification is handled in another process, so the class is polled instead of read once.
    EXPECT_TRUE(testsupport::waitUntil(
        [] { return classOf(kBackupCache) == platform::fs::kProtectionClassC; }, kPatience));
}

// The tool reads a single-user watch's answers out in words; the raw replies only on request.
TEST_F(LockvaultdLaunchProcessTest, TheWatchToolTellsTheSessionsInWords) {
    ASSERT_NE(runningDaemon(), 0);
    const std::string tool = testsupport::builtProgram("tools/watch/watch");
    const std::string plain = "no user sessions: this watch was restored single-user\n"
                              "foreground session: none: error 22 (EINVAL, Invalid argument): "
                              "the keybag daemon has no configured user session to put in front\n";
    std::string out;
    // A pid does not yet mean that the services answer, so the tool is run again until its output
    // is the expected one. The last output is kept for the comparison after the loop.
    testsupport::waitUntil(
        [&] {
            out = device_.run(tool, {"sessions", device_.root()}).out;
            return out == plain;
        },
        kPatience);
    EXPECT_EQ(out, plain);

    // Error 22 for the foreground session is an answer to report, not a failure of the tool, so
    // the exit code is still 0.
    auto verbose = device_.run(tool, {"sessions", device_.root(), "--verbose"});
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_NE(verbose.out.find("raw reply: error 0\n"), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find("raw reply: error 22\n"), std::string::npos) << verbose.out;
    EXPECT_NE(verbose.out.find("<string>(null)</string>"), std::string::npos) << verbose.out;
}

} // namespace
} // namespace lockvaultd
