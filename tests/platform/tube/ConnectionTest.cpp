/*
 * Runs client connections against an echo service that lives either in this process or in a child
 * process. The fixture sets the device root, starts the service and only then makes the client,
 * whose events go to a shared recorder. To hold a server handler in place, tests send "waitfd"
 * with the read end of a pipe and later write one byte to let it go. Replies arrive on queues, so
 * tests run an empty block synchronously on the queue to let earlier handlers finish before they
 * check results. Tests that look into the service object itself use the in-process form.
 */
#include "platform/tube/Connection.h"

#include "platform/dispatch/Semaphore.h"
#include "platform/foundation/DevicePath.h"
#include "platform/tube/Tube.h"
#include "tests/platform/tube/EchoService.h"
#include "tests/platform/tube/TubeTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace tubetest {
namespace {

using namespace platform;
using namespace platform::tube;

constexpr const char* kService = "com.velbin.test.echo";

// Events a connection delivered, kept apart from the fixture so late ones land safely.
struct Recorder {
    // Events are added on the client's queue while the test thread counts them, so each access
    // takes this lock.
    std::mutex mutex;
    std::vector<Event> events;

    void add(const Event& e) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    // Takes a pointer to one of Event's yes-or-no methods, such as &Event::isConnectionInvalid,
    // and adds up its answers as 0 or 1.
    size_t count(bool (Event::*what)() const) {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto& e : events)
            n += (e.*what)();
        return n;
    }
    std::vector<Event> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

std::pair<FileDescriptor, FileDescriptor> makePipe() {
    int p[2];
    // Close-on-exec keeps both ends out of spawned programs. A write end left open in a child
    // would keep a reader from ever seeing end of file.
    EXPECT_EQ(::pipe2(p, O_CLOEXEC), 0);
    return {FileDescriptor(p[0]), FileDescriptor(p[1])};
}

// Reads until end of file or an error, so it returns only once every write end of the pipe is
// closed.
std::string readAll(const FileDescriptor& fd) {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0)
        out.append(buf, size_t(n));
    return out;
}

// Returns the read end of a pipe that already holds the content. Nobody reads during the write, so
// the content has to fit in the pipe's buffer or the call would block.
FileDescriptor pipeWith(const std::string& content) {
    auto [r, w] = makePipe();
    EXPECT_EQ(::write(w.get(), content.data(), content.size()), ssize_t(content.size()));
    return r;
}

// A client connection under a long device root, to the echo service run either in this
// process or as a server process of its own.
class EchoConnection {
public:
    enum class Where { InProcess, ServerProcess };

    explicit EchoConnection(Where where) {
        // The root has to be in place before the service starts and the client is created, as both
        // are reached by name under it.
        setDeviceRoot(root_.path());
        if (where == Where::InProcess) {
            auto s = EchoService::start(kService);
            EXPECT_TRUE(s.ok()) << s.error().description();
            if (s.ok())
                service_ = *s;
            serverPid_ = ::getpid();
        } else {
            // The child does not share this process's setting, so it is given the same root
            // through its environment.
            server_ =
                ChildProcess::spawn(echoServerPath(), {kService}, {"VELBIN_ROOT=" + root_.path()});
            // Waits for the child's first line, which must begin with "ready"; rfind with position
            // 0 is a prefix test. Without the wait the client could connect before the service is
            // there.
            auto line = server_->readLine();
            EXPECT_TRUE(line && line->rfind("ready", 0) == 0) << line.value_or("(nothing)");
            serverPid_ = server_->pid();
        }
        client_ = makeClient(recorder_);
    }

    // The client goes first, then the listener. With a server process service_ is null, and the
    // child is left to the destructor of server_.
    ~EchoConnection() {
        client_->cancel();
        if (service_)
            service_->listener()->cancel();
    }

    static std::shared_ptr<Connection> makeClient(const std::shared_ptr<Recorder>& recorder) {
        auto c = Connection::create(kService, dispatch::Queue::serial("test.client"));
        // The handler is set before resume() so that no event comes without one. It shares
        // ownership of the recorder, so an event that arrives after the test has ended still has
        // somewhere to go.
        c->setEventHandler([recorder](const Event& e) { recorder->add(e); });
        c->resume();
        return c;
    }

    Event ask(Dictionary request) { return client_->sendWithReplySync(std::move(request)); }

    // Declared first and therefore destroyed last, after the client, the child process and the
    // service that use it.
    LongRoot root_;
    std::shared_ptr<EchoService> service_;
    std::unique_ptr<ChildProcess> server_;
    pid_t serverPid_ = 0;
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    std::shared_ptr<Connection> client_;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter in its
// messages.
void PrintTo(EchoConnection::Where where, std::ostream* os) {
    *os << (where == EchoConnection::Where::InProcess ? "in process" : "server process");
}

class ConnectionTest : public ::testing::TestWithParam<EchoConnection::Where> {
protected:
    EchoConnection echo_{GetParam()};
};

TEST_P(ConnectionTest, ReplyComesThroughTheReplyContext) {
    Event e = echo_.ask({{"op", "echo"}, {"value", Array{uint64_t(7), "x"}}});
    ASSERT_TRUE(e.isMessage()) << e.description();
    EXPECT_TRUE(e.message().isReply());
    EXPECT_TRUE(e.message().isFinalReply());
    EXPECT_FALSE(e.message().createReply()) << "a reply has no reply context";
    EXPECT_EQ(e.message().find("pid")->asInt(), echo_.serverPid_);
    const Value* echoed = e.message().find("echo");
    ASSERT_TRUE(echoed && echoed->isArray());
    // The 7 was sent unsigned and must come back unsigned, not merely as an equal number.
    EXPECT_TRUE(echoed->asArray()[0].isUInt());
    EXPECT_EQ(echo_.client_->processIdentifier(), echo_.serverPid_);
}

TEST_P(ConnectionTest, TwoRepliesToOneRequest) {
    auto queue = dispatch::Queue::serial("test.replies");
    std::mutex mutex;
    std::vector<std::pair<int64_t, bool>> seen;
    echo_.client_->sendWithReplies({{"op", "twice"}}, queue, [&](const Event& e) {
        ASSERT_TRUE(e.isMessage()) << e.description();
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(e.message().find("n")->asInt(), e.message().isFinalReply());
    });
    // Asking with a single-reply handler gets the first reply only.
    std::atomic<int> single{0};
    echo_.client_->sendWithReply({{"op", "twice"}}, queue, [&](const Event&) { ++single; });
    // Requests on one connection are served in order, so once this echo is answered both "twice"
    // requests have been handled. The empty sync that follows lets the reply handlers finish,
    // which matters also because they refer to local variables.
    ASSERT_TRUE(echo_.ask({{"op", "echo"}}).isMessage());
    queue->sync([] {});
    std::lock_guard<std::mutex> lock(mutex);
    // The first reply is not final, the second is. The single-reply handler must have run once
    // although the server answered twice.
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, bool>>{{1, false}, {2, true}}));
    EXPECT_EQ(single.load(), 1);
}

TEST_P(ConnectionTest, RequestWithoutReplyContextIsSeenAsSuch) {
    echo_.client_->send({{"op", "record"}});
    // The earlier message gets no answer, so a second request asks what the server recorded. Order
    // on the connection ensures that the record exists by then.
    Event e = echo_.ask({{"op", "recorded"}});
    ASSERT_TRUE(e.isMessage()) << e.description();
    EXPECT_EQ(e.message().find("expectsReply")->asBool(), false);
}

TEST_P(ConnectionTest, FileDescriptorPassesBothWays) {
    Event e = echo_.ask({{"op", "fd"}, {"fd", pipeWith("from the client")}});
    ASSERT_TRUE(e.isMessage()) << e.description();
    EXPECT_EQ(e.message().find("content")->asString(), "from the client");
    const Value* fd = e.message().find("fd");
    ASSERT_TRUE(fd && fd->isFd());
    EXPECT_EQ(readAll(fd->asFd()), "from the server");
}

TEST_P(ConnectionTest, CurrentConnectionInsideAHandler) {
    // Outside a handler there is no current connection.
    EXPECT_EQ(Connection::current(), nullptr);
    Event e = echo_.ask({{"op", "current"}});
    ASSERT_TRUE(e.isMessage()) << e.description();
    EXPECT_TRUE(e.message().find("same")->asBool());
}

// Calls into the server's exported object, and from the server back into the client's on
// the same connection.
class InterfaceCalls {
public:
    explicit InterfaceCalls(const std::shared_ptr<Connection>& c) : connection_(c) {
        c->setRemoteObjectInterface(echoServerInterface());
        c->setExportedInterface(echoClientInterface());
        std::map<std::string, ExportedObject::Handler> handlers;
        // The server calls this back while it handles "callMeBack:reply:". Argument "x" gives
        // "pong:x", and the server's own reply then reads "client said pong:x".
        handlers["ping:reply:"] = [this](const Array& a, ReplyCallback reply) {
            pingSawCurrent_ = Connection::current() == connection_;
            reply({"pong:" + a[0].asString()});
        };
        c->setExportedObject(std::make_shared<ExportedObject>(std::move(handlers)));
    }

    // The reply values, or the error the error handler got.
    std::variant<Array, Error> call(const std::string& selector, Array args) {
        // The semaphore, result and counter are shared and copied into both handlers, so a handler
        // that runs after the wait has timed out does not touch a dead stack frame.
        auto done = std::make_shared<dispatch::Semaphore>();
        auto result = std::make_shared<std::variant<Array, Error>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        auto proxy = connection_->remoteObjectProxyWithErrorHandler([=](const Error& e) {
            *result = e;
            ++*calls;
            done->signal();
        });
        proxy->invoke(selector, std::move(args), [=](const Array& reply) {
            *result = reply;
            ++*calls;
            done->signal();
        });
        if (!done->wait(std::chrono::seconds(10))) {
            ADD_FAILURE() << selector << ": neither handler ran";
            return tubeError(TubeErrorCode::ConnectionInvalid, "timed out");
        }
        // The semaphore is signalled by the first handler to run. Emptying the connection's queue
        // gives a wrong second one the chance to run and be counted.
        connection_->queue()->sync([] {});
        EXPECT_EQ(calls->load(), 1) << "reply or error handler, exactly once";
        return *result;
    }

    std::shared_ptr<Connection> connection_;
    // Atomic because the callback sets it in a handler while the test thread reads it.
    std::atomic<bool> pingSawCurrent_{false};
};

TEST_P(ConnectionTest, ExportedInterfaceCallsBothWays) {
    InterfaceCalls calls(echo_.client_);
    struct Case {
        const char* selector;
        Array arguments;
        Array reply;
    };
    const Case cases[] = {
        {"echoString:reply:", {"hello"}, {"echo: hello"}},
        {"callMeBack:reply:", {"x"}, {"client said pong:x"}},
        {"currentConnectionPidWithReply:", {}, {int64_t(::getpid())}},
        {"readSecret:length:reply:", {pipeWith("s3cret"), 6}, {"s3cret", Value()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        auto result = calls.call(c.selector, c.arguments);
        ASSERT_EQ(result.index(), 0u) << std::get<1>(result).description();
        EXPECT_EQ(Value(std::get<0>(result)), Value(c.reply));
    }
    EXPECT_TRUE(calls.pingSawCurrent_) << "the callback ran with its connection current";

    // The pipe holds two bytes where six are asked for. The call itself succeeds, and the failure
    // comes inside the reply: a null secret, then the error as the second value.
    auto shortSecret = calls.call("readSecret:length:reply:", {pipeWith("s3"), 6});
    ASSERT_EQ(shortSecret.index(), 0u);
    EXPECT_TRUE(std::get<0>(shortSecret)[0].isNull());
    EXPECT_EQ(errorFromValue(std::get<0>(shortSecret)[1])->code(), 22);
}

TEST_P(ConnectionTest, FailedCallsRunTheErrorHandlerInstead) {
    InterfaceCalls calls(echo_.client_);
    struct Case {
        const char* name;
        const char* selector;
        Array arguments;
        TubeErrorCode code;
    };
    const Case cases[] = {
        {"handler drops its reply", "dropReplyWithReply:", {}, TubeErrorCode::ReplyDropped},
        {"no such method", "nothing:reply:", {}, TubeErrorCode::InvalidArgument},
        {"argument of the wrong type", "echoString:reply:", {7}, TubeErrorCode::InvalidArgument},
        {"argument missing", "echoString:reply:", {}, TubeErrorCode::InvalidArgument},
    };
    // Each case has to end in the error handler, index 1, with its own code. The count inside
    // call() also checks that the reply handler did not run as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = calls.call(c.selector, c.arguments);
        ASSERT_EQ(result.index(), 1u);
        EXPECT_TRUE(isTubeError(std::get<1>(result), c.code)) << std::get<1>(result).description();
    }
    auto after = calls.call("echoString:reply:", {"still here"});
    EXPECT_EQ(after.index(), 0u) << "a failed call leaves the connection working";
}

TEST_P(ConnectionTest, OneConnectionInOrderOthersAlongside) {
    auto [r, w] = makePipe();
    auto queue = dispatch::Queue::serial("test.order");
    // Needs no lock: the handlers run on the serial queue, and the test reads the vector through a
    // sync on that queue or after one, while nothing more can arrive.
    std::vector<std::string> order;
    echo_.client_->sendWithReply({{"op", "waitfd"}, {"fd", r}}, queue,
                                 [&](const Event&) { order.push_back("waited"); });
    echo_.client_->sendWithReply({{"op", "echo"}}, queue,
                                 [&](const Event&) { order.push_back("after"); });

    auto other = EchoConnection::makeClient(std::make_shared<Recorder>());
    // This round trip on a second connection also gives the server time to answer the waiting
    // requests wrongly, which makes the check for an empty order below meaningful.
    Event e = other->sendWithReplySync({{"op", "echo"}, {"value", "meanwhile"}});
    EXPECT_TRUE(e.isMessage()) << "another connection is served while the first one waits";
    other->cancel();

    queue->sync([] {});
    EXPECT_TRUE(order.empty()) << "the second request waits for the first";
    ASSERT_EQ(::write(w.get(), "!", 1), 1);
    ASSERT_TRUE(waitUntil([&] {
        bool done = false;
        queue->sync([&] { done = order.size() == 2; });
        return done;
    }));
    queue->sync([&] { EXPECT_EQ(order, (std::vector<std::string>{"waited", "after"})); });
}

// Handlers run on the thread that read their message while another watches the sockets: with
// more of them blocked at once than there are such threads, the next connection is still
// served.
TEST_P(ConnectionTest, HandlersBlockedOnManyConnectionsLeaveTheNextOneServed) {
    constexpr int kBlocked = 6;
    std::vector<FileDescriptor> writers;
    std::vector<std::shared_ptr<Connection>> blocked;
    auto replies = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < kBlocked; ++i) {
        auto [r, w] = makePipe();
        // The write ends are kept until the end. Closing one would give its reader end of file
        // instead of the byte it waits for.
        writers.push_back(std::move(w));
        blocked.push_back(EchoConnection::makeClient(std::make_shared<Recorder>()));
        // Adds 1 for a real reply and 0 for an error event, so a connection that failed cannot
        // pass for one that was served.
        blocked.back()->sendWithReply({{"op", "waitfd"}, {"fd", r}}, nullptr,
                                      [replies](const Event& e) { *replies += e.isMessage(); });
    }
    auto other = EchoConnection::makeClient(std::make_shared<Recorder>());
    auto served = std::make_shared<std::atomic<bool>>(false);
    other->sendWithReply({{"op", "echo"}}, nullptr,
                         [served](const Event& e) { *served = e.isMessage(); });
    EXPECT_TRUE(waitUntil([&] { return served->load(); }));
    // Shows that the echo was answered while all six were still blocked, not after one of them had
    // let go.
    EXPECT_EQ(replies->load(), 0) << "the blocked handlers are still waiting";
    for (auto& w : writers)
        ASSERT_EQ(::write(w.get(), "!", 1), 1);
    EXPECT_TRUE(waitUntil([&] { return replies->load() == kBlocked; }));
    other->cancel();
    for (auto& c : blocked)
        c->cancel();
}

TEST_P(ConnectionTest, CancelGivesInvalidOnceAndFailsWhatWaits) {
    auto queue = dispatch::Queue::serial("test.pending");
    auto [r, w] = makePipe();
    std::atomic<int> invalidReplies{0};
    echo_.client_->sendWithReply({{"op", "waitfd"}, {"fd", r}}, queue, [&](const Event& e) {
        invalidReplies += e.isConnectionInvalid();
    });
    echo_.client_->cancel();
    // The second cancel must have no effect; the recorder is checked for a single invalid event
    // below.
    echo_.client_->cancel();
    auto& rec = *echo_.recorder_;
    ASSERT_TRUE(waitUntil([&] { return rec.count(&Event::isConnectionInvalid) == 1; }));
    queue->sync([] {});
    EXPECT_EQ(invalidReplies.load(), 1);
    EXPECT_TRUE(echo_.ask({{"op", "echo"}}).isConnectionInvalid()) << "never usable again";
    // An extra event would be delivered on the client's own queue, so that queue is emptied before
    // the final counts.
    echo_.client_->queue()->sync([] {});
    EXPECT_EQ(rec.count(&Event::isConnectionInvalid), 1u);
    EXPECT_EQ(rec.count(&Event::isConnectionInterrupted), 0u);
    // Lets the server's handler go in case it is still waiting. The local read end is still open,
    // so the write has a reader even if the server has none.
    ASSERT_EQ(::write(w.get(), "!", 1), 1);
}

// Synchronous callers read the socket themselves; one of them blocked behind the server must
// not keep the others' replies from them, nor mix them up.
TEST_P(ConnectionTest, SynchronousCallersSharingAConnectionEachGetTheirOwnReply) {
    auto [r, w] = makePipe();
    std::optional<Event> held;
    // Before C++20 a lambda cannot capture a structured binding, so the read end is copied into a
    // capture of its own.
    std::thread first([&, fd = r] { held = echo_.client_->sendWithReplySync({{"op", "waitfd"}, {"fd", fd}}); });
    // Each thread writes only its own element and is joined before any is read, so no lock is
    // needed. An element left empty means that no answer was stored.
    std::vector<std::optional<Event>> got(4);
    std::vector<std::thread> others;
    for (int i = 0; i < 4; ++i)
        others.emplace_back([&, i] {
            got[i] = echo_.client_->sendWithReplySync({{"op", "echo"}, {"value", int64_t(i)}});
        });
    // Sent without waiting for the threads to start. Whichever request reaches the server first,
    // every caller must get its answer.
    ASSERT_EQ(::write(w.get(), "!", 1), 1);
    first.join();
    for (auto& t : others)
        t.join();
    ASSERT_TRUE(held && held->isMessage());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(got[i] && got[i]->isMessage());
        ASSERT_TRUE(got[i]->message().find("echo"));
        // Caller i sent the value i, so any other number here means that replies were handed to
        // the wrong caller.
        EXPECT_EQ(got[i]->message().find("echo")->asInt(), i);
    }
}

// A synchronous request far larger than the socket's buffer goes out in pieces, its
// descriptors with the first, and its reply still reaches the caller.
TEST_P(ConnectionTest, SynchronousRequestLargerThanTheSocketBuffer) {
    // 4 << 20 is 4 MiB. The first request sends it along with a descriptor, the second has it
    // echoed, so the reply is just as large.
    const Data padding(4 << 20, 0x5a);
    Event e = echo_.ask({{"op", "fd"}, {"fd", pipeWith("through the pipe")}, {"padding", padding}});
    ASSERT_TRUE(e.isMessage()) << e.description();
    EXPECT_EQ(e.message().find("content")->asString(), "through the pipe");

    Event echoed = echo_.ask({{"op", "echo"}, {"value", padding}});
    ASSERT_TRUE(echoed.isMessage()) << echoed.description();
    ASSERT_TRUE(echoed.message().find("echo"));
    EXPECT_EQ(echoed.message().find("echo")->asData(), padding);
}

TEST_P(ConnectionTest, CancelEndsASynchronousWait) {
    auto [r, w] = makePipe();
    std::optional<Event> answer;
    std::thread waiting([&, fd = r] { answer = echo_.client_->sendWithReplySync({{"op", "waitfd"}, {"fd", fd}}); });
    // Whether the call is still on its way or already waiting, cancelling must end it.
    echo_.client_->cancel();
    waiting.join();
    // The thread has been joined, so the call did return. The answer must be the invalid event,
    // since nobody had written the byte that would allow a real reply.
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->isConnectionInvalid()) << answer->description();
    ASSERT_EQ(::write(w.get(), "!", 1), 1);
}

// Runs every ConnectionTest once for each placement of the service.
INSTANTIATE_TEST_SUITE_P(Echo, ConnectionTest,
                         ::testing::Values(EchoConnection::Where::InProcess,
                                           EchoConnection::Where::ServerProcess),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // spaced text from PrintTo cannot serve here.
                             return info.param == EchoConnection::Where::InProcess
                                        ? "InProcess"
                                        : "ServerProcess";
                         });

// Fixture for tests that read the service's observations directly, which is possible only when it
// runs in this process.
class InProcessConnectionTest : public ::testing::Test {
protected:
    EchoConnection echo_{EchoConnection::Where::InProcess};
};

TEST_F(InProcessConnectionTest, ServerSeesClientCancelAsInvalidOnce) {
    // A completed round trip makes sure the server has accepted the connection before it is
    // cancelled.
    ASSERT_TRUE(echo_.ask({{"op", "echo"}}).isMessage());
    echo_.client_->cancel();
    auto& obs = echo_.service_->observations();
    ASSERT_TRUE(waitUntil([&] { return obs.invalid() == 1; }));
    // The invalidation handler runs just after the event handler.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(obs.mutex);
        return obs.invalidationHandlerCalls >= 1;
    }));
    std::lock_guard<std::mutex> lock(obs.mutex);
    EXPECT_EQ(obs.invalidationHandlerCalls, 1);
    EXPECT_EQ(obs.interruptedEvents, 0);
    EXPECT_EQ(obs.accepted, 1);
}

TEST_F(InProcessConnectionTest, MessageSentJustBeforeTheClientLeavesIsStillHandled) {
    echo_.client_->send({{"op", "record"}});
    echo_.client_->cancel();
    auto& obs = echo_.service_->observations();
    // The server sees the end of the first connection only after its messages. Waiting for that
    // matters, as nothing orders the next request, sent on another connection, after the record.
    ASSERT_TRUE(waitUntil([&] { return obs.invalid() == 1; }));
    auto other = EchoConnection::makeClient(std::make_shared<Recorder>());
    Event e = other->sendWithReplySync({{"op", "recorded"}});
    other->cancel();
    ASSERT_TRUE(e.isMessage()) << e.description();
    EXPECT_FALSE(e.message().find("expectsReply")->asBool());
}

TEST_F(InProcessConnectionTest, AttachedValues) {
    // The reply proves that the server has accepted this connection, so the first entry of the
    // list below exists.
    ASSERT_TRUE(echo_.ask({{"op", "echo"}}).isMessage());
    std::shared_ptr<Connection> server;
    {
        auto& obs = echo_.service_->observations();
        // Held just long enough to copy the pointer. The checks that follow run without it.
        std::lock_guard<std::mutex> lock(obs.mutex);
        server = obs.connections.at(0);
    }
    EXPECT_TRUE(server->value("valid").isNull());
    server->setValue("valid", true);
    EXPECT_TRUE(server->value("valid").asBool());
    EXPECT_TRUE(echo_.client_->value("valid").isNull()) << "values belong to one end";
    // Client and server are the same process here, so the peer's ids seen by the server are this
    // process's own.
    EXPECT_EQ(server->processIdentifier(), ::getpid());
    EXPECT_EQ(server->effectiveUserIdentifier(), ::geteuid());
    EXPECT_EQ(server->auditToken().pid(), ::getpid());
    EXPECT_EQ(server->personaId(), -1);
    EXPECT_FALSE(server->signingIdentifier()) << "the test program is not signed";
    EXPECT_TRUE(server->copyEntitlementValue("com.velbin.test.tube").isNull());
}

TEST(ConnectionWithoutService, UnknownServiceIsInvalid) {
    LongRoot root;
    setDeviceRoot(root.path());
    auto recorder = std::make_shared<Recorder>();
    auto c = EchoConnection::makeClient(recorder);
    // Creating and resuming the client reports nothing by itself. The missing service shows up
    // both in the synchronous answer and as one event to the handler.
    EXPECT_TRUE(c->sendWithReplySync({{"op", "echo"}}).isConnectionInvalid());
    ASSERT_TRUE(waitUntil([&] { return recorder->count(&Event::isConnectionInvalid) == 1; }));
    // Neither a send nor a cancel after the connection became invalid may produce a second invalid
    // event.
    c->send({{"op", "echo"}});
    c->cancel();
    c->queue()->sync([] {});
    EXPECT_EQ(recorder->count(&Event::isConnectionInvalid), 1u);
}

TEST(ConnectionWithoutService, RefusedByTheDelegateIsInvalid) {
    LongRoot root;
    setDeviceRoot(root.path());
    // The service does run and listen here, but its delegate turns every client away. The client
    // must see the same result as with no service, and no interruption.
    auto service = EchoService::start(kService, {.useDelegate = true, .refuseAll = true});
    ASSERT_TRUE(service.ok());
    auto recorder = std::make_shared<Recorder>();
    auto c = EchoConnection::makeClient(recorder);
    EXPECT_TRUE(c->sendWithReplySync({{"op", "echo"}}).isConnectionInvalid());
    ASSERT_TRUE(waitUntil([&] { return recorder->count(&Event::isConnectionInvalid) == 1; }));
    EXPECT_EQ(recorder->count(&Event::isConnectionInterrupted), 0u);
    (*service)->listener()->cancel();
}

TEST(ConnectionWithoutService, ServiceNameMustBeOneComponent) {
    LongRoot root;
    setDeviceRoot(root.path());
    for (const char* name : {"", "..", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Listener::create(name).ok());
        // Unlike the listener, the client side still returns an object for a bad name, and the
        // failure shows at the first request.
        auto c = Connection::create(name);
        c->resume();
        EXPECT_TRUE(c->sendWithReplySync({}).isConnectionInvalid());
        c->cancel();
    }
}

} // namespace
} // namespace tubetest
