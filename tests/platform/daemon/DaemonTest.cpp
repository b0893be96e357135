/*
 * Runs the daemon skeleton in two ways: as daemon_test_daemon processes on a test Device with its
 * own svcmgr, and as Daemon objects inside the test process. The ping helper is the client for
 * both: the pid it returns tells which process answered, and its flag tells whether the socket
 * came from svcmgr or, for Release, whether a held reply was waiting. Start counts, exit codes and
 * logs are read back from the Device. The last test checks that an installed definition file loads
 * again as svcmgr's own type.
 */
#include "platform/daemon/Daemon.h"

#include "platform/daemon/InstallDefinition.h"
#include "platform/foundation/DevicePath.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/daemon/ServiceDefinition.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Listener.h"
#include "platform/tube/Proxy.h"
#include "platform/tube/ServiceSocket.h"
#include "tests/platform/daemon/PingProtocol.h"
#include "tests/support/Device.h"
#include "tests/support/ProcessProbe.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace daemontest {
namespace {

using platform::Dictionary;
using testsupport::Device;
namespace protocol = platform::svcmgr::protocol;
namespace tube = platform::tube;

constexpr const char* kLabel = "com.velbin.test.daemon";
constexpr const char* kService = "com.velbin.test.daemon";
constexpr const char* kOtherLabel = "com.velbin.test.daemon.other";
constexpr const char* kOtherService = "com.velbin.test.daemon.other";
constexpr const char* kUnservedService = "com.velbin.test.daemon.unserved";

// When error is set the call failed, and pid and activated keep their defaults.
struct Pong {
    int64_t pid = 0;
    bool activated = false;
    std::optional<platform::Error> error;
};

// Makes one call on a fresh connection and blocks until a reply or an error arrives. The result
// and the flag are shared pointers because a callback may still run after a wait that timed out. A
// timeout is recorded as a test failure, yet the function returns, with pid 0 and no error. E can
// be any endpoint whose reply is a pid and a bool.
template <class E = PingProtocol::Ping> Pong ping(const std::string& service) {
    auto connection = tube::Connection::create(service, platform::dispatch::Queue::serial("ping"));
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    auto pong = std::make_shared<Pong>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    tube::Proxy<PingProtocol>(connection)
        .call<E>(
            [pong, done](int64_t pid, bool activated) {
                // The fields are filled before done is set: the atomic store makes them visible to
                // the waiting thread, which reads them only after it.
                pong->pid = pid;
                pong->activated = activated;
                *done = true;
            },
            [pong, done](const platform::Error& error) {
                pong->error = error;
                *done = true;
            });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done->load(); }));
    connection->cancel();
    return *pong;
}

// Gives -1 for an absent key, so that a missing entry cannot pass for exit code 0 or for a start
// count.
int64_t number(const Device& device, const char* label, const char* key) {
    Dictionary entry = device.service(label);
    auto it = entry.find(key);
    return it == entry.end() ? -1 : it->second.asInt();
}

TEST(Daemon, ServesItsDeclarationsOnTheSocketsSvcmgrHandsOver) {
    Device device({.longRoot = true});
    // It serves one of its two names; the other's socket is handed over all the same.
    ASSERT_TRUE(device
                    .addService(Device::onDemandService(kLabel, DAEMON_TEST_DAEMON,
                                                        {kService, kUnservedService}, {kService}))
                    .ok());
    ASSERT_TRUE(device.start().ok());
    // This request may be what starts the daemon, so svcmgr is asked for its pid only afterwards.
    Pong pong = ping(kService);
    ASSERT_FALSE(pong.error) << pong.error->description();
    EXPECT_EQ(pong.pid, device.servicePid(kLabel));
    EXPECT_NE(pong.pid, ::getpid());
    EXPECT_TRUE(pong.activated);
    // The log line is not ordered with the reply, so it is waited for.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return device.serviceLog(kLabel).find(
                   "<Default>: daemon_test_daemon: the socket for "
                   "com.velbin.test.daemon.unserved is not served yet") != std::string::npos;
    })) << device.serviceLog(kLabel);
}

TEST(Daemon, ListenerThatCannotStartEndsTheDaemonAndSvcmgrRestartsIt) {
    // svcmgr holds the other service's socket for its own daemon, so ours cannot bind it.
    Device device({.timeScale = testsupport::kTestTimeScale});
    // The first list holds the names svcmgr keeps sockets for, the second the daemon's arguments.
    // Here the daemon is told to serve one name more than it was declared with.
    Dictionary keptAlive =
        Device::onDemandService(kLabel, DAEMON_TEST_DAEMON, {kService}, {kService, kOtherService});
    // With these settings svcmgr starts the daemon without a request and again after it exits, so
    // the failed starts add up by themselves.
    keptAlive["StartOnRequest"] = false;
    keptAlive["RestartOnExit"] = true;
    keptAlive["StartWhenLoaded"] = true;
    ASSERT_TRUE(device.addService(keptAlive).ok());
    ASSERT_TRUE(device
                    .addService(Device::onDemandService(kOtherLabel, DAEMON_TEST_DAEMON,
                                                        {kOtherService}, {kOtherService}))
                    .ok());
    ASSERT_TRUE(device.start().ok());
    // A count of 2 proves that the first run ended and another was begun, so the last exit code
    // read below belongs to a finished run.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return number(device, kLabel, protocol::kListStartCountKey) >= 2;
    })) << device.logs();
    EXPECT_EQ(number(device, kLabel, protocol::kListLastExitCodeKey),
              platform::daemon::Daemon::kStartupFailureExit);
    EXPECT_NE(device.serviceLog(kLabel).find("cannot serve com.velbin.test.daemon.other"),
              std::string::npos)
        << device.serviceLog(kLabel);
    // The other daemon was never disturbed.
    EXPECT_FALSE(ping(kOtherService).error);
}

TEST(Daemon, StartedByHandItBindsItsOwnSocket) {
    testsupport::TempDir root;
    platform::setDeviceRoot(root.path());
    platform::daemon::Daemon d("daemon_tests");
    // One handler serves all three endpoints, as they share a reply type. Its false is a constant;
    // whether the socket came from svcmgr is checked on the listener itself.
    auto answer = [](const tube::Caller&, tube::OnceReply<int64_t, bool> reply) {
        reply(int64_t(::getpid()), false);
    };
    // serve alone gets the listener answering; run is not called in this test.
    d.serve(kService,
            tube::service<PingProtocol>(
                tube::row<PingProtocol::Ping>(nullptr, tube::onConnectionQueue(), answer),
                tube::row<PingProtocol::Hold>(nullptr, tube::onConnectionQueue(), answer),
                tube::row<PingProtocol::Release>(nullptr, tube::onConnectionQueue(), answer)));
    ASSERT_EQ(d.listeners().size(), 1u);
    EXPECT_FALSE(d.listeners()[0]->isActivated());
    Pong pong = ping(kService);
    ASSERT_FALSE(pong.error) << pong.error->description();
    EXPECT_EQ(pong.pid, ::getpid());
    // Cancelled while the root still exists: locals are destroyed in reverse order, d first and
    // root last.
    d.listeners()[0]->cancel();
}

// A daemon that makes its own listener later (not through serve) gets the socket it claimed:
// the same bound socket, its own rather than the service manager's.
TEST(Daemon, AListenerMadeLaterTakesTheClaimedSocket) {
    testsupport::TempDir root;
    platform::setDeviceRoot(root.path());
    platform::daemon::Daemon d("daemon_tests");
    d.claim({kOtherService});
    struct stat claimed {};
    // claim binds at once, so the socket's path has to exist before a listener is made.
    ASSERT_EQ(::stat(tube::ServiceSocket::pathFor(kOtherService).c_str(), &claimed), 0);
    auto listener = tube::Listener::create(kOtherService);
    ASSERT_TRUE(listener.ok()) << listener.error().description();
    EXPECT_FALSE((*listener)->isActivated());
    // Binding again would put a new file at the path, which a changed inode number gives away.
    struct stat after {};
    ASSERT_EQ(::stat(tube::ServiceSocket::pathFor(kOtherService).c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, claimed.st_ino) << "the socket was bound again";
    (*listener)->cancel();
    // Its own socket: the listener removes it when it ends.
    EXPECT_NE(::stat(tube::ServiceSocket::pathFor(kOtherService).c_str(), &after), 0);
}

// A second instance started by hand on a root where svcmgr serves its name ends before it
// touches anything the first one owns.
TEST(Daemon, ASecondInstanceEndsBeforeItTouchesWhatTheFirstOwns) {
    Device device;
    const std::string starts = device.scratch("starts");
    Dictionary definition =
        Device::onDemandService(kLabel, DAEMON_TEST_DAEMON, {kService}, {kService});
    // The daemon appends its pid to this file once it has claimed its names, so the file lists the
    // instances that got that far.
    definition["Environment"] = Dictionary{{"DAEMON_TEST_STARTS", starts}};
    ASSERT_TRUE(device.addService(definition).ok());
    ASSERT_TRUE(device.start().ok());
    Pong pong = ping(kService);
    ASSERT_FALSE(pong.error) << pong.error->description();

    // The second instance gets the same name and the same starts file, so only its failed claim
    // keeps it from adding a line.
    Device::RunResult second =
        device.run(DAEMON_TEST_DAEMON, {kService}, {"DAEMON_TEST_STARTS=" + starts});
    EXPECT_EQ(second.exitCode, platform::daemon::Daemon::kStartupFailureExit);
    EXPECT_NE(second.err.find("cannot serve com.velbin.test.daemon"), std::string::npos)
        << second.err;
    // If the first pid is 4711, the file holds just "4711" and a newline; a second line would mean
    // that the other instance got past its claim.
    EXPECT_EQ(testsupport::readText(starts), std::to_string(pong.pid) + "\n");
    EXPECT_EQ(ping(kService).pid, pong.pid);
}
TEST(Daemon, StartedByHandABadServiceNameEndsIt) {
    Device device;
    ASSERT_TRUE(device.start().ok());
    Device::RunResult bad = device.run(DAEMON_TEST_DAEMON, {"bad/name"});
    // A malformed name ends the daemon with the same status as a name that is already served.
    EXPECT_EQ(bad.exitCode, platform::daemon::Daemon::kStartupFailureExit);
    EXPECT_NE(bad.err.find("cannot serve bad/name"), std::string::npos) << bad.err;
}

// Asked to end once clean while a reply is still owed, the daemon answers it first and then
// ends with status 0; a request that comes meanwhile is served too.
TEST(Daemon, ExitWhenCleanWaitsForTheRequestsInFlight) {
    Device device({.timeScale = testsupport::kTestTimeScale});
    Dictionary definition =
        Device::onDemandService(kLabel, DAEMON_TEST_DAEMON, {kService}, {kService});
    // Idle exit is off, so that the end seen below comes from Hold's call to exitWhenClean.
    definition["ExitWhenIdle"] = false;
    ASSERT_TRUE(device.addService(definition).ok());
    ASSERT_TRUE(device.start().ok());
    const int64_t pid = ping(kService).pid;
    ASSERT_GT(pid, 0);
    // Hold is answered only when a Release comes, so it has to wait on a thread of its own.
    auto held = std::async(std::launch::async, [] { return ping<PingProtocol::Hold>(kService); });
    Pong released;
    // A Release can arrive before Hold has stored its reply. It then answers false and is sent
    // again, until one reports true or fails.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        released = ping<PingProtocol::Release>(kService);
        return released.error || released.activated;
    }));
    ASSERT_FALSE(released.error) << released.error->description() << device.serviceLog(kLabel);
    Pong answer = held.get();
    ASSERT_FALSE(answer.error) << answer.error->description() << device.serviceLog(kLabel);
    // Both answers carry the pid from the first ping, so neither came from a restarted daemon.
    EXPECT_EQ(answer.pid, pid);
    EXPECT_EQ(released.pid, pid);
    // The wait asks only for a different value, which holds whether svcmgr then shows no process
    // or a new one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return device.servicePid(kLabel) != pid; }));
    EXPECT_EQ(number(device, kLabel, protocol::kListLastExitCodeKey), 0);
}

TEST(InstallDefinition, WritesADefinitionSvcmgrReads) {
    testsupport::TempDir root;
    Dictionary definition{{"Identifier", "com.velbin.test.installed"},
                          {"Executable", "/usr/bin/true"},
                          {"Services", Dictionary{{"com.velbin.test.installed", true}}},
                          {"RestartOnExit", true}};
    ASSERT_TRUE(platform::daemon::installDefinition(root.path(), definition).ok());
    auto loaded = platform::svcmgr::ServiceDefinition::load(
        root.path() + protocol::kDefinitionsDevicePath + "/com.velbin.test.installed.plist");
    ASSERT_TRUE(loaded.ok()) << loaded.error().description();
    // The keys are renamed on loading: Identifier becomes label, the Services dictionary a list of
    // its names, and RestartOnExit becomes keepAlive.
    EXPECT_EQ(loaded->label, "com.velbin.test.installed");
    EXPECT_EQ(loaded->services, std::vector<std::string>{"com.velbin.test.installed"});
    EXPECT_TRUE(loaded->keepAlive);

    // The identifier becomes the file's name, so a value that is empty, is "..", or holds a slash
    // has to be refused. The check after the loop leaves the identifier out altogether.
    for (const char* label : {"", "..", "a/b"}) {
        SCOPED_TRACE(label);
        EXPECT_FALSE(
            platform::daemon::installDefinition(root.path(), {{"Identifier", label}}).ok());
    }
    EXPECT_FALSE(platform::daemon::installDefinition(root.path(), {{"Executable", "/x"}}).ok());
}

} // namespace
} // namespace daemontest
