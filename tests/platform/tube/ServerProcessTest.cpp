// The facility between real processes: peers dying and restarting, identity from the
// kernel and the code signature, idle exit, transactions and socket activation.
#include "platform/codesign/PlatformKey.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/Tube.h"
#include "tests/platform/tube/EchoService.h"
#include "tests/platform/tube/TubeTestSupport.h"
#include "tests/support/TimeScale.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <unistd.h>

namespace tubetest {
namespace {

using namespace platform;
using namespace platform::tube;

constexpr const char* kService = "com.velbin.test.echo";

// Events seen by one client connection. An interrupted connection has lost its server but can
// reach a new one with its next message; an invalid one is finished. The event handler shares
// ownership, so a late event still has somewhere to be counted.
struct Counts {
    std::atomic<int> interrupted{0};
    std::atomic<int> invalid{0};
};

// Gives a test its own device root, starts echo servers under it and cancels the connections it
// handed out. This process takes the root from setDeviceRoot and the children from VELBIN_ROOT;
// both must name the same directory for a client to find its server.
class ServerProcessTest : public ::testing::Test {
protected:
    void SetUp() override { setDeviceRoot(root_.path()); }

    void TearDown() override {
        for (auto& c : clients_)
            c->cancel();
    }

    // Returns after the server has printed a line, which must begin with "ready", so the caller
    // can connect straight away. Any other line, or none, fails the test, but the process is still
    // returned.
    std::unique_ptr<ChildProcess> startServer(std::vector<std::string> env = {},
                                              std::optional<ChildProcess::Handover> handover = {}) {
        env.push_back("VELBIN_ROOT=" + root_.path());
        auto server = ChildProcess::spawn(echoServerPath(), {kService}, env, handover);
        auto line = server->readLine();
        EXPECT_TRUE(line && line->rfind("ready", 0) == 0) << line.value_or("(nothing)");
        return server;
    }

    std::shared_ptr<Connection>
    connect(std::shared_ptr<Counts> counts = std::make_shared<Counts>()) {
        auto c = Connection::create(kService, dispatch::Queue::serial("test.client"));
        c->setEventHandler([counts](const Event& e) {
            // The predicates add 0 or 1, so an event of another kind leaves both counts as they
            // were.
            counts->interrupted += e.isConnectionInterrupted();
            counts->invalid += e.isConnectionInvalid();
        });
        c->resume();
        clients_.push_back(c);
        return c;
    }

    // Makes a full round trip and returns the pid the server put in its answer, which is how the
    // tests tell which process served them. -1 marks a failed call and matches no process.
    static int64_t echoPid(const std::shared_ptr<Connection>& c) {
        Event e = c->sendWithReplySync({{"op", "echo"}});
        EXPECT_TRUE(e.isMessage()) << e.description();
        return e.isMessage() ? e.message().find("pid")->asInt() : -1;
    }

    LongRoot root_;
    std::vector<std::shared_ptr<Connection>> clients_;
};

TEST_F(ServerProcessTest, ServerSideSeesClientDieAsInvalidOnce) {
    auto service = EchoService::start(kService);
    ASSERT_TRUE(service.ok());
    auto client =
        ChildProcess::spawn(clientPath(), {kService, "hold"}, {"VELBIN_ROOT=" + root_.path()});
    ASSERT_EQ(client->readLine(), "connected");
    auto& obs = (*service)->observations();
    EXPECT_EQ(obs.invalid(), 0);
    client->kill(SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return obs.invalid() == 1; }));
    std::shared_ptr<Connection> server;
    {
        // The pointer is copied out and the lock released before the queue is drained below. A
        // handler waiting for this mutex would otherwise keep the drain from ever finishing.
        std::lock_guard<std::mutex> lock(obs.mutex);
        ASSERT_EQ(obs.connections.size(), 1u);
        server = obs.connections[0];
    }
    // An empty block run synchronously waits for what was queued ahead of it, so a second invalid
    // event or a stray interruption already on its way is counted before the checks.
    server->queue()->sync([] {});
    (*service)->listener()->cancel();
    std::lock_guard<std::mutex> lock(obs.mutex);
    EXPECT_EQ(obs.invalidEvents, 1);
    EXPECT_EQ(obs.interruptedEvents, 0) << "a server side is never interrupted";
}

TEST_F(ServerProcessTest, ServerRestartInterruptsAndTheNextMessageReachesTheNewServer) {
    auto first = startServer();
    auto counts = std::make_shared<Counts>();
    auto c = connect(counts);
    EXPECT_EQ(echoPid(c), first->pid());

    first->kill(SIGKILL);
    // The old process must be gone before a new one starts, since a second server gives way to a
    // live one.
    ASSERT_TRUE(first->waitExit());
    ASSERT_TRUE(waitUntil([&] { return counts->interrupted == 1; }));

    // The dead server's socket file is still there; the new one replaces it.
    auto second = startServer();
    // The same connection object is used with no reconnect by the test: sending is enough to reach
    // the new process. The counts below show that this raises no further event.
    EXPECT_EQ(echoPid(c), second->pid());
    EXPECT_EQ(c->processIdentifier(), second->pid());
    EXPECT_EQ(counts->interrupted, 1);
    EXPECT_EQ(counts->invalid, 0);
}

// Calls in quick succession leave the socket to the next caller rather than to the reactor;
// once they stop, the reactor still reads what comes: replies to a later request, and the
// server going away.
TEST_F(ServerProcessTest, AfterASeriesOfSynchronousCallsTheReactorReadsAgain) {
    auto server = startServer();
    auto counts = std::make_shared<Counts>();
    auto c = connect(counts);
    // Twenty calls in a row bring the connection to the state where callers read the socket
    // themselves.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(echoPid(c), server->pid());
    std::atomic<int> replies{0};
    // One request that gets two replies. No synchronous call is waiting now, so they can be
    // counted only if the reactor has gone back to reading.
    c->sendWithReplies({{"op", "twice"}}, dispatch::Queue::serial("test.replies"),
                       [&replies](const Event& e) { replies += e.isMessage(); });
    ASSERT_TRUE(waitUntil([&] { return replies == 2; }));
    // A second series hands the socket to the callers again, so the interruption below also has to
    // be noticed after such a series, with no caller there to see it.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(echoPid(c), server->pid());
    server->kill(SIGKILL);
    ASSERT_TRUE(server->waitExit());
    ASSERT_TRUE(waitUntil([&] { return counts->interrupted == 1; }));
    EXPECT_EQ(counts->invalid, 0);
}

// A server that takes two requests at a time: what many connections keep sending waits in
// their sockets for a turn, and every request is answered in the end.
TEST_F(ServerProcessTest, RequestsPastTheProcessBoundWaitTheirTurnAndAreAllAnswered) {
    // With 2 places for 12 connections of 40 requests, 480 are sent before any answer is awaited.
    // Most have to wait, and one lost turn would leave the total short of 480.
    auto server = startServer({"VELBIN_TUBE_REQUESTS_RUNNING=2"});
    constexpr int kConnections = 12;
    constexpr int kRequests = 40;
    auto queue = dispatch::Queue::serial("test.replies");
    auto answered = std::make_shared<std::atomic<int>>(0);
    std::vector<std::shared_ptr<Connection>> connections;
    for (int i = 0; i < kConnections; ++i)
        connections.push_back(connect());
    for (int r = 0; r < kRequests; ++r)
        for (auto& c : connections)
            c->sendWithReply({{"op", "echo"}}, queue,
                             [answered](const Event& e) { *answered += e.isMessage(); });
    EXPECT_TRUE(waitUntil([&] { return *answered == kConnections * kRequests; }))
        << answered->load() << " of " << kConnections * kRequests;
    // A fresh connection is still served afterwards, so the backlog has given its places back.
    EXPECT_EQ(echoPid(connect()), server->pid());
    queue->sync([] {});
}

TEST_F(ServerProcessTest, ASecondServerLeavesALiveOneAlone) {
    auto first = startServer();
    // Spawned directly because startServer would fail the test on anything but a "ready" line, and
    // here an error line and exit status 2 are expected.
    auto second =
        ChildProcess::spawn(echoServerPath(), {kService}, {"VELBIN_ROOT=" + root_.path()});
    auto line = second->readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("error", 0), 0u) << *line;
    EXPECT_EQ(second->waitExit(), 2);
    // A new connection still lands on the first process, so the failed start did not take over or
    // remove its socket.
    EXPECT_EQ(echoPid(connect()), first->pid());
}

TEST_F(ServerProcessTest, ListenerTakesTheSocketHandedOver) {
    // This process creates the listening socket and passes its descriptor to the server, which
    // must serve on it and report that it was activated that way.
    auto socket = ServiceSocket::listen(kService);
    ASSERT_TRUE(socket.ok()) << socket.error().description();
    auto server = startServer({}, ChildProcess::Handover{socket->get(), kService});
    auto c = connect();
    Event e = c->sendWithReplySync({{"op", "activated"}});
    ASSERT_TRUE(e.isMessage()) << e.description();
    EXPECT_TRUE(e.message().find("activated")->asBool());
    EXPECT_EQ(echoPid(c), server->pid());
}

TEST_F(ServerProcessTest, RefusingDelegateMeansInvalid) {
    auto server = ChildProcess::spawn(echoServerPath(), {kService, "--refuse"},
                                      {"VELBIN_ROOT=" + root_.path()});
    ASSERT_EQ(server->readLine()->rfind("ready", 0), 0u);
    auto counts = std::make_shared<Counts>();
    auto c = connect(counts);
    // A refused client learns of it twice: the synchronous call returns the invalid event as its
    // result, and the connection's own handler receives one too. It is not an interruption, as
    // there is nothing to reconnect to.
    EXPECT_TRUE(c->sendWithReplySync({{"op", "echo"}}).isConnectionInvalid());
    ASSERT_TRUE(waitUntil([&] { return counts->invalid == 1; }));
    EXPECT_EQ(counts->interrupted, 0);
}

// VELBIN_IDLE_EXIT_SECONDS=20 at the tests' time scale: 0.2 s of real time.
const std::vector<std::string> kIdleEnv{"VELBIN_IDLE_EXIT_SECONDS=20",
                                        testsupport::timeScaleVariable()};

TEST_F(ServerProcessTest, IdleServerExitsOnceItsLastConnectionIsGone) {
    auto server = startServer(kIdleEnv);
    auto c = connect();
    // The round trip shows that the server has taken the connection before the idle wait begins.
    echoPid(c);
    // 600 ms is three times the 0.2 s idle limit, so a server without a connection would have left
    // by now.
    EXPECT_FALSE(server->waitExit(std::chrono::milliseconds(600))) << "an open connection keeps it";
    c->cancel();
    EXPECT_EQ(server->waitExit(), 0);
}

TEST_F(ServerProcessTest, TransactionHoldsOffTheIdleExit) {
    auto server = startServer(kIdleEnv);
    auto c = connect();
    // Opens a transaction that outlasts its connection. After the cancel below, the transaction is
    // the one thing keeping the server up.
    ASSERT_TRUE(c->sendWithReplySync({{"op", "hold"}}).isMessage());
    c->cancel();
    EXPECT_FALSE(server->waitExit(std::chrono::milliseconds(600)));

    auto again = connect();
    ASSERT_TRUE(again->sendWithReplySync({{"op", "release"}}).isMessage());
    // This connection has to go as well: with the transaction released, an open connection would
    // still hold off the exit.
    again->cancel();
    EXPECT_EQ(server->waitExit(), 0);
}

TEST_F(ServerProcessTest, ExitWhenCleanWaitsForTheLastTransaction) {
    // Started without the idle setting, so the exit at the end comes from the exitWhenClean
    // request and not from a timer.
    auto server = startServer();
    auto c = connect();
    ASSERT_TRUE(c->sendWithReplySync({{"op", "hold"}}).isMessage());
    ASSERT_TRUE(c->sendWithReplySync({{"op", "exitWhenClean"}}).isMessage());
    EXPECT_FALSE(server->waitExit(std::chrono::milliseconds(200)));
    // While the exit is pending the server goes on answering, even on the connection that asked
    // for it.
    EXPECT_EQ(echoPid(c), server->pid());
    // Sent without asking for a reply, since releasing the last transaction lets the server exit
    // and an answer could not be relied on.
    c->send({{"op", "release"}});
    EXPECT_EQ(server->waitExit(), 0);
}

// The server side of these runs here; the clients are programs signed at build time or not.
class PeerIdentityTest : public ServerProcessTest {
protected:
    void SetUp() override {
        ServerProcessTest::SetUp();
        // The platform's public key is put under this root before any client is spawned, so it is
        // in place when a client's signature is checked.
        ASSERT_TRUE(codesign::installPublicKey(root_.path(), platformPublicKeyPath()).ok());
        auto s = EchoService::start(kService);
        ASSERT_TRUE(s.ok());
        service_ = *s;
    }
    void TearDown() override { service_->listener()->cancel(); }

    // The server side of a client program's connection, once it has asked.
    std::shared_ptr<Connection> serve(const std::string& program, std::vector<std::string> env = {},
                                      const char* mode = "hold") {
        env.push_back("VELBIN_ROOT=" + root_.path());
        client_ = ChildProcess::spawn(program, {kService, mode}, env);
        // The client prints this once its request has gone through, so the service has recorded
        // the connection by then. The last one recorded is the one returned, or null if there is
        // none.
        EXPECT_EQ(client_->readLine(), "connected");
        auto& obs = service_->observations();
        std::lock_guard<std::mutex> lock(obs.mutex);
        return obs.connections.empty() ? nullptr : obs.connections.back();
    }

    std::shared_ptr<EchoService> service_;
    // Kept in the fixture so the client process outlives serve and a test can compare its pid,
    // signal it or read its next line.
    std::unique_ptr<ChildProcess> client_;
};

TEST_F(PeerIdentityTest, SignedClientHasItsIdentifierAndEntitlements) {
    auto c = serve(signedClientPath());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->processIdentifier(), client_->pid());
    EXPECT_EQ(c->effectiveUserIdentifier(), ::geteuid());
    EXPECT_EQ(c->effectiveGroupIdentifier(), ::getegid());
    // The audit token must name the same process as the connection's own pid.
    EXPECT_EQ(c->auditToken().pid(), client_->pid());
    EXPECT_EQ(c->signingIdentifier(), "com.velbin.test.tube-client");
    Value granted = c->copyEntitlementValue("com.velbin.test.tube");
    // The type is checked before the value is read, so an entitlement that is present but not a
    // boolean fails the test. A missing one comes back as null.
    EXPECT_TRUE(granted.isBool() && granted.asBool());
    EXPECT_TRUE(c->copyEntitlementValue("com.velbin.test.other").isNull());
    EXPECT_EQ(c->personaId(), -1);
}

TEST_F(PeerIdentityTest, UnsignedClientHasNone) {
    // The client gets 501 in its own environment, yet the service reports -1, the same as for the
    // signed client that made no claim.
    auto c = serve(clientPath(), {"VELBIN_PERSONA=501"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->processIdentifier(), client_->pid());
    EXPECT_FALSE(c->signingIdentifier());
    EXPECT_TRUE(c->copyEntitlementValue("com.velbin.test.tube").isNull());
    EXPECT_EQ(c->personaId(), -1) << "a persona it claims for itself counts for nothing";
}

// Unsigned code loaded into a signed client speaks as that client: it gets no identity.
TEST_F(PeerIdentityTest, ASignedClientWithALibraryPreloadedHasNone) {
    // The same signed program as in the first test, with one library added through the
    // environment. The pid is still reported; the signing identifier and the entitlements are what
    // it loses.
    auto c = serve(signedClientPath(), {std::string("LD_PRELOAD=") + TUBE_PRELOADED_LIBRARY});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->processIdentifier(), client_->pid());
    EXPECT_FALSE(c->signingIdentifier());
    EXPECT_TRUE(c->copyEntitlementValue("com.velbin.test.tube").isNull());
}

// Traced once it was served, the client's next frame closes its connection unserved.
TEST_F(PeerIdentityTest, ASignedClientTracedAfterItWasServedIsCutOff) {
    auto c = serve(signedClientPath(), {}, "again");
    ASSERT_TRUE(c);
    // The identity has to be there first, so that the refusal below can be put down to the tracing
    // and not to a client that was never recognised.
    ASSERT_EQ(c->signingIdentifier(), "com.velbin.test.tube-client");
    // Seizing attaches without stopping the client, unlike PTRACE_ATTACH, so it is left running to
    // send its next request.
    ASSERT_EQ(::ptrace(PTRACE_SEIZE, client_->pid(), nullptr, nullptr), 0) << std::strerror(errno);
    // The signal makes the client, started in its "again" mode, ask once more; the line it then
    // prints tells how that request ended.
    client_->kill(SIGUSR1);
    auto line = client_->readLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->rfind("error", 0), 0u) << *line;
}

} // namespace
} // namespace tubetest
