// harness_client <service> <echo VALUE | peer [--claim]>: one request to the service; prints
// {"pid": own pid, "reply": the reply} as an XML property list and exits 0, or the error on
// stderr and exits 1. With --claim the request also claims an identity and entitlements for
// itself, which the service must not believe.
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Tube.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using platform::Dictionary;

static Dictionary claims() {
    Dictionary forged{{"com.velbin.test.harness", true},
                      {"com.velbin.test.harness.role", "admin"},
                      {"com.velbin.test.extra", true}};
    Dictionary d = forged;
    d["identifier"] = "com.velbin.test.forged";
    d["entitlements"] = forged;
    return d;
}

static bool request(int argc, char** argv, Dictionary& out) {
    if (argc >= 4 && !std::strcmp(argv[2], "echo")) {
        out = {{"op", "echo"}, {"value", argv[3]}};
        return true;
    }
    if (argc < 3 || std::strcmp(argv[2], "peer"))
        return false;
    out = argc >= 4 && !std::strcmp(argv[3], "--claim") ? claims() : Dictionary{};
    out["op"] = "peer";
    return true;
}

int main(int argc, char** argv) {
    Dictionary message;
    if (!request(argc, argv, message)) {
        std::fprintf(stderr, "usage: %s <service> <echo VALUE | peer [--claim]>\n", argv[0]);
        return 2;
    }
    auto connection = platform::tube::Connection::create(argv[1]);
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->resume();
    auto event = connection->sendWithReplySync(message);
    if (!event.isMessage()) {
        std::fprintf(stderr, "error %s\n", event.description().c_str());
        return 1;
    }
    Dictionary result{{"pid", int64_t(::getpid())}, {"reply", event.message().body()}};
    auto xml = platform::writeXmlPropertyList(platform::Value(result));
    if (!xml) {
        std::fprintf(stderr, "error %s\n", xml.error().description().c_str());
        return 1;
    }
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}
