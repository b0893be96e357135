/*
 * Runs an echo service on one listener: start() creates the listener, routes new connections
 * through either a delegate or a handler, and resumes it last. Both routes end in setUp(), which
 * fully configures a connection before resuming it. From then on dictionary messages go to
 * handle(), while typed calls go to the handlers in echoObject(). Event counts and connections
 * live in observations_ under its own mutex; mutex_ guards only the recorded reply flag.
 */
#include "tests/platform/tube/EchoService.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tubetest {

using namespace platform;
using namespace platform::tube;

std::shared_ptr<const Interface> echoServerInterface() {
    // The pointer is allocated once and never deleted, so calls made during static destruction
    // still find a live interface, and each connection shares the same one.
    static auto* i = new std::shared_ptr<const Interface>(Interface::withProtocol(
        "EchoServerProtocol",
        {
            Method::withReply("echoString:reply:", {ArgType::String}, {ArgType::String}),
            Method::withReply("callMeBack:reply:", {ArgType::String}, {ArgType::String}),
            Method::withReply("currentConnectionPidWithReply:", {}, {ArgType::Integer}),
            Method::withReply("readSecret:length:reply:", {ArgType::Fd, ArgType::Integer},
                              {nullable(ArgType::String), ArgType::Error}),
            Method::withReply("dropReplyWithReply:", {}, {}),
            Method::oneWay("notePing:", {ArgType::String}),
        }));
    return *i;
}

std::shared_ptr<const Interface> echoClientInterface() {
    static auto* i = new std::shared_ptr<const Interface>(Interface::withProtocol(
        "EchoClientProtocol",
        {Method::withReply("ping:reply:", {ArgType::String}, {ArgType::String})}));
    return *i;
}

// Reads until limit bytes, end of file or a failed read, and returns what came so far, so a caller
// that needs an exact length must check the size. With limit 600 the requests are for at most 256,
// 256 and 88 bytes; anything beyond the limit stays in the descriptor.
static std::string readAll(int fd, size_t limit) {
    std::string out;
    char buf[256];
    while (out.size() < limit) {
        ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

// The content is written before anyone can read, so it must fit in the pipe's buffer. Closing the
// write end lets the reader see end of file after it.
static FileDescriptor pipeWith(const std::string& content) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) < 0)
        return {};
    (void)!::write(fds[1], content.data(), content.size());
    ::close(fds[1]);
    return FileDescriptor(fds[0]);
}

// Handlers of the exported interface; they read typed arguments the engine has checked.
static std::shared_ptr<ExportedObject> echoObject() {
    std::map<std::string, ExportedObject::Handler> handlers;
    handlers["echoString:reply:"] = [](const Array& a, ReplyCallback reply) {
        reply({"echo: " + a[0].asString()});
    };
    handlers["callMeBack:reply:"] = [](const Array& a, ReplyCallback reply) {
        // The call goes back over the connection that delivered this one. Both lambdas copy reply,
        // since the answer or the error may come after this handler has returned.
        auto proxy = Connection::current()->remoteObjectProxyWithErrorHandler(
            [reply](const Error& e) { reply({"error: " + e.localizedDescription()}); });
        proxy->invoke("ping:reply:", {a[0]},
                      [reply](const Array& r) { reply({"client said " + r[0].asString()}); });
    };
    handlers["currentConnectionPidWithReply:"] = [](const Array&, ReplyCallback reply) {
        auto c = Connection::current();
        reply({c ? int64_t(c->processIdentifier()) : int64_t(-1)});
    };
    handlers["readSecret:length:reply:"] = [](const Array& a, ReplyCallback reply) {
        // The length must match exactly: 10 asked for with 4 available replies with no string and
        // an error, while 0 reads nothing and succeeds with an empty string.
        size_t length = size_t(a[1].asUInt());
        std::string secret = readAll(a[0].asFd().get(), length);
        if (secret.size() != length)
            return reply({Value(), errorToValue(Error::posix(22))});
        reply({secret, Value()});
    };
    // The callback is let go of without being called, so the caller gets no answer from the
    // handler.
    handlers["dropReplyWithReply:"] = [](const Array&, ReplyCallback) {};
    handlers["notePing:"] = [](const Array&, ReplyCallback) {};
    return std::make_shared<ExportedObject>(std::move(handlers));
}

Result<std::shared_ptr<EchoService>> EchoService::start(const std::string& serviceName,
                                                        Options options) {
    auto listener = Listener::create(serviceName, dispatch::Queue::concurrent("echo.listener"));
    if (!listener.ok())
        return listener.error();
    auto service = std::make_shared<EchoService>();
    service->options_ = options;
    service->listener_ = *listener;
    if (options.useDelegate) {
        service->listener_->setDelegate(service);
    } else {
        // The service owns the listener, so a strong capture here would form a cycle and keep both
        // alive.
        std::weak_ptr<EchoService> weak = service;
        service->listener_->setNewConnectionHandler([weak](std::shared_ptr<Connection> c) {
            if (auto self = weak.lock())
                self->setUp(c);
        });
    }
    service->listener_->resume();
    return service;
}

bool EchoService::shouldAcceptNewConnection(Listener&, const std::shared_ptr<Connection>& c) {
    // A refused connection never reaches setUp(), so it is not counted as accepted. Without the
    // delegate this option has no effect.
    if (options_.refuseAll)
        return false;
    setUp(c);
    return true;
}

void EchoService::setUp(const std::shared_ptr<Connection>& c) {
    {
        std::lock_guard<std::mutex> lock(observations_.mutex);
        ++observations_.accepted;
        // This strong reference keeps the connection alive as long as the service holds it, which
        // is why the handlers below capture the service weakly.
        observations_.connections.push_back(c);
    }
    std::weak_ptr<EchoService> weak = weak_from_this();
    c->setEventHandler([weak](const Event& event) {
        auto self = weak.lock();
        if (!self)
            return;
        if (event.isError()) {
            std::lock_guard<std::mutex> lock(self->observations_.mutex);
            // The bools add as 0 or 1, so an invalid event that is not also an interruption raises
            // only the first count.
            self->observations_.invalidEvents += event.isConnectionInvalid();
            self->observations_.interruptedEvents += event.isConnectionInterrupted();
            return;
        }
        self->handle(event.message());
    });
    c->setInvalidationHandler([weak] {
        if (auto self = weak.lock()) {
            std::lock_guard<std::mutex> lock(self->observations_.mutex);
            ++self->observations_.invalidationHandlerCalls;
        }
    });
    c->setExportedInterface(echoServerInterface());
    c->setExportedObject(echoObject());
    c->setRemoteObjectInterface(echoClientInterface());
    c->resume();
}

static Dictionary peerDescription(const Connection& c) {
    Dictionary d{{"pid", int64_t(c.processIdentifier())},
                 {"uid", int64_t(c.effectiveUserIdentifier())},
                 {"gid", int64_t(c.effectiveGroupIdentifier())},
                 {"persona", int64_t(c.personaId())},
                 {"auditToken", c.auditToken().toData()},
                 {"entitlement", c.copyEntitlementValue("com.velbin.test.tube")}};
    // An absent key, not an empty value, tells the client that the peer has no signing identifier.
    if (auto id = c.signingIdentifier())
        d["identifier"] = *id;
    return d;
}

void EchoService::handle(const Message& message) {
    const Value* opValue = message.find("op");
    std::string op = opValue ? opValue->asString() : "";
    auto connection = message.remoteConnection();
    // Returns before any reply is made; the flag is fetched later with "recorded".
    if (op == "record") {
        std::lock_guard<std::mutex> lock(mutex_);
        recordedExpectsReply_ = message.expectsReply();
        return;
    }
    if (op == "exit")
        ::_exit(3);
    // Ends the transaction before the reply check, so a message that expects no reply releases
    // too. "hold" comes after that check and begins one only when a reply can be made.
    if (op == "release")
        transactionEnd("hold");
    auto reply = message.createReply();
    if (!reply)
        return;
    Dictionary& body = reply->body();
    if (op == "echo") {
        const Value* v = message.find("value");
        body["echo"] = v ? *v : Value();
        body["pid"] = int64_t(::getpid());
    } else if (op == "twice") {
        // One message yields two replies: n = 1 marked non-final goes out here, then n = 2 through
        // the send at the end.
        auto first = message.createReply();
        first->body()["n"] = 1;
        first->setFinal(false);
        connection->send(*first);
        body["n"] = 2;
    } else if (op == "recorded") {
        std::lock_guard<std::mutex> lock(mutex_);
        body["expectsReply"] = recordedExpectsReply_;
    } else if (op == "fd") {
        const Value* fd = message.find("fd");
        // Blocks until 4096 bytes or end of file, so a client sending less must close its write
        // end. "waitfd" has a limit of 1 and returns at the first byte.
        body["content"] = fd && fd->isFd() ? readAll(fd->asFd().get(), 4096) : "";
        body["fd"] = pipeWith("from the server");
    } else if (op == "waitfd") {
        const Value* fd = message.find("fd");
        body["content"] = fd && fd->isFd() ? readAll(fd->asFd().get(), 1) : "";
    } else if (op == "current") {
        body["same"] = Connection::current() == connection;
    } else if (op == "peer") {
        body = peerDescription(*connection);
    } else if (op == "hold") {
        transactionBegin("hold");
    } else if (op == "activated") {
        body["activated"] = listener_->isActivated();
    } else if (op == "exitWhenClean") {
        // The reply goes out before the exit is requested, and the return keeps it from being sent
        // twice.
        connection->send(*reply);
        exitWhenClean();
        return;
    }
    // An op that matches no branch also gets here and is answered with the body as createReply()
    // made it.
    connection->send(*reply);
}

} // namespace tubetest
