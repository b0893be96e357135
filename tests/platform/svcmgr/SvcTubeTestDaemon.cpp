// The test daemon again, on the local-service layer: "svcmgr_tube_test_daemon serve NAME"
// serves NAME (taking the socket svcmgr hands over), and "svcmgr_tube_test_daemon ask NAME OP"
// sends {"op": OP} and exits 0 when the answer is yes. OPs: "hold" and "release" a
// transaction, "activated" (was the socket handed over?), "echo".
#include "platform/dispatch/RunLoop.h"
#include "platform/tube/Tube.h"
#include "tests/support/ServiceServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tube = platform::tube;
using platform::Dictionary;

static constexpr const char* kHold = "com.velbin.test.hold";

static bool answer(const std::string& op, bool activated) {
    if (op == "hold") {
        tube::transactionBegin(kHold);
        return true;
    }
    if (op == "release") {
        tube::transactionEnd(kHold);
        return true;
    }
    if (op == "activated")
        return activated;
    return op == "echo";
}

static void serveConnection(const std::shared_ptr<tube::Connection>& connection, bool activated) {
    std::weak_ptr<tube::Connection> weak = connection;
    connection->setEventHandler([weak, activated](const tube::Event& event) {
        auto c = weak.lock();
        if (!c || !event.isMessage())
            return;
        auto reply = event.message().createReply();
        if (!reply)
            return;
        const platform::Value* op = event.message().find("op");
        reply->body()["yes"] = op && op->isString() && answer(op->asString(), activated);
        c->send(*reply);
    });
    connection->resume();
}

static int ask(const std::string& name, const std::string& op) {
    auto connection = tube::Connection::create(name);
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    tube::Event reply = connection->sendWithReplySync({{"op", op}});
    if (!reply.isMessage())
        return 2;
    const platform::Value* yes = reply.message().find("yes");
    return yes && yes->isBool() && yes->asBool() ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "serve"))
        testsupport::serveService(argv[2], platform::dispatch::mainQueue(), serveConnection);
    if (argc == 4 && !std::strcmp(argv[1], "ask"))
        return ask(argv[2], argv[3]);
    std::fprintf(stderr, "usage: %s serve NAME | ask NAME OP\n", argv[0]);
    return 2;
}
