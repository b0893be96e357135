// harness_echo_daemon <service>: the on-demand daemon of the harness tests. Every request
// is answered through its reply context:
//   {"op": "echo", "value": v} → {"echo": v, "pid", "activated", "timeScale"}
//   {"op": "peer"}            → {"pid", "uid", "persona", "identifier"?, "entitlements"}: the sender as
//                                the kernel and its code signature show it, whatever the
//                                message says about itself.
#include "platform/dispatch/RunLoop.h"
#include "platform/tube/Tube.h"
#include "tests/support/ServiceServer.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tube = platform::tube;
using platform::Dictionary;

// The entitlements the peer report looks up.
static constexpr const char* kReportedEntitlements[] = {
    "com.velbin.test.harness",
    "com.velbin.test.harness.role",
    "com.velbin.test.extra",
};

static Dictionary peerReport(const tube::Connection& c) {
    Dictionary entitlements;
    for (const char* name : kReportedEntitlements) {
        platform::Value v = c.copyEntitlementValue(name);
        if (!v.isNull())
            entitlements[name] = v;
    }
    Dictionary report{{"pid", int64_t(c.processIdentifier())},
                      {"uid", int64_t(c.effectiveUserIdentifier())},
                      {"persona", int64_t(c.personaId())},
                      {"entitlements", entitlements}};
    if (auto id = c.signingIdentifier())
        report["identifier"] = *id;
    return report;
}

static Dictionary echoReport(const tube::Message& m, bool activated) {
    const platform::Value* value = m.find("value");
    const char* scale = std::getenv("VELBIN_TIME_SCALE");
    return Dictionary{{"echo", value ? *value : platform::Value()},
                      {"pid", int64_t(::getpid())},
                      {"activated", activated},
                      {"timeScale", scale ? scale : ""}};
}

static void answer(const tube::Message& m, bool activated) {
    auto reply = m.createReply();
    if (!reply)
        return;
    const platform::Value* op = m.find("op");
    const std::string name = op && op->isString() ? op->asString() : "";
    if (name == "echo")
        reply->body() = echoReport(m, activated);
    else if (name == "peer")
        reply->body() = peerReport(*m.remoteConnection());
    else
        reply->body()["error"] = "unknown op";
    m.remoteConnection()->send(*reply);
}

static void serveConnection(const std::shared_ptr<tube::Connection>& c, bool activated) {
    c->setEventHandler([activated](const tube::Event& event) {
        if (event.isMessage())
            answer(event.message(), activated);
    });
    c->resume();
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <service>\n", argv[0]);
        return 2;
    }
    testsupport::serveService(argv[1], platform::dispatch::mainQueue(), serveConnection, [&] {
        std::fprintf(stderr, "serving %s (pid %d)\n", argv[1], int(::getpid()));
    });
}
