// The service tubectl's tests talk to: tubectl_test_server <service>. Prints "ready <pid>"
// once it listens (on the socket svcmgr handed over, when it did).
//
// Dictionary ops ("op"): none or "echo" (reply {"received": message, "types": key -> type
// name}), "twice" (a non-final then a final reply), "silent" (no reply), "peer" (the
// sender's verified identifier and entitlements), "last" (the last message or call that
// wanted no reply), "runs" (how often its activity ran), "exit" (ends the server before
// replying). With TUBECTL_TEST_ACTIVITY set it registers an activity of that name that svcmgr
// runs only when told to.
#include "platform/dispatch/RunLoop.h"
#include "platform/svcmgr/Activity.h"
#include "platform/tube/Tube.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using namespace platform;
using namespace platform::tube;

std::mutex gMutex;
Dictionary gLast;
std::atomic<int64_t> gRuns{0};

void remember(Dictionary what) {
    std::lock_guard<std::mutex> lock(gMutex);
    gLast = std::move(what);
}

Dictionary typesOf(const Dictionary& message) {
    Dictionary types;
    for (const auto& [key, value] : message)
        types[key] = Value::typeName(value.type());
    return types;
}

Dictionary peerOf(const Connection& c) {
    Dictionary out;
    auto peer = c.peer();
    const auto* identity = peer ? peer->identity() : nullptr;
    if (!identity)
        return out;
    out["identifier"] = identity->identifier;
    out["entitlements"] = identity->entitlements;
    return out;
}

void handle(const Message& message) {
    const Value* op = message.find("op");
    std::string name = op && op->isString() ? op->asString() : "echo";
    if (name == "exit")
        ::_exit(3);
    if (!message.expectsReply())
        return remember({{"message", message.body()}, {"expectsReply", false}});
    if (name == "silent")
        return;
    auto connection = message.remoteConnection();
    auto reply = message.createReply();
    if (name == "twice") {
        auto first = message.createReply();
        first->body()["n"] = 1;
        first->setFinal(false);
        connection->send(*first);
        reply->body()["n"] = 2;
    } else if (name == "peer") {
        reply->body() = peerOf(*connection);
    } else if (name == "runs") {
        reply->body()["runs"] = gRuns.load();
    } else if (name == "last") {
        std::lock_guard<std::mutex> lock(gMutex);
        reply->body() = gLast;
    } else {
        reply->body() = {{"received", message.body()}, {"types", typesOf(message.body())}};
    }
    connection->send(*reply);
}

std::shared_ptr<const Interface> testInterface() {
    return Interface::withProtocol(
        "TubectlTestProtocol",
        {
            Method::withReply("echo:reply:", {ArgType::Any}, {ArgType::Any}),
            Method::withReply("sum:and:reply:", {ArgType::Integer, ArgType::Integer},
                              {ArgType::Integer}),
            Method::withReply("describe:reply:", {ArgType::Any}, {ArgType::String, ArgType::Any}),
            Method::oneWay("note:", {ArgType::Any}),
        });
}

std::shared_ptr<ExportedObject> testObject() {
    std::map<std::string, ExportedObject::Handler> handlers;
    handlers["echo:reply:"] = [](const Array& a, ReplyCallback reply) { reply({a[0]}); };
    handlers["sum:and:reply:"] = [](const Array& a, ReplyCallback reply) {
        reply({a[0].asInt() + a[1].asInt()});
    };
    handlers["describe:reply:"] = [](const Array& a, ReplyCallback reply) {
        reply({Value::typeName(a[0].type()), a[0]});
    };
    handlers["note:"] = [](const Array& a, ReplyCallback) { remember({{"noted", a[0]}}); };
    return std::make_shared<ExportedObject>(std::move(handlers));
}

void setUp(const std::shared_ptr<Connection>& c) {
    c->setEventHandler([](const Event& e) {
        if (e.isMessage())
            handle(e.message());
    });
    c->setExportedInterface(testInterface());
    c->setExportedObject(testObject());
    c->resume();
}

std::shared_ptr<svcmgr::Activity> registerActivity() {
    const char* name = std::getenv("TUBECTL_TEST_ACTIVITY");
    if (!name)
        return nullptr;
    Dictionary criteria{{svcmgr::kActivityInterval, 86400.0},
                        {svcmgr::kActivityDelay, 86400.0},
                        {svcmgr::kActivityRepeating, false}};
    return svcmgr::registerActivity(name, criteria, dispatch::Queue::serial("activity"),
                                    [](svcmgr::Activity& a) {
                                        if (a.state() == svcmgr::ActivityState::Run)
                                            ++gRuns;
                                    });
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <service>\n", argv[0]);
        return 2;
    }
    auto listener = Listener::create(argv[1]);
    if (!listener.ok()) {
        std::printf("error %s\n", listener.error().localizedDescription().c_str());
        return 2;
    }
    // Started by svcmgr, it must not outlive it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    (*listener)->setNewConnectionHandler(setUp);
    (*listener)->resume();
    auto activity = registerActivity();
    std::printf("ready %d\n", int(::getpid()));
    std::fflush(stdout);
    dispatch::runMain();
}
