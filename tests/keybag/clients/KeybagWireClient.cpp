// keybag_wire_client: calls "com.velbin.mobile.lockvaultd.tube" with a selector exactly as
// given, knowing nothing of the daemon's own tables, and prints the reply.
//   keybag_wire_client SELECTOR REPLY-COUNT [ARG ...]   ARG: --int N  --bool 0|1  --null
// REPLY-COUNT is the number of reply values, the trailing error included. Prints
// "error: CODE" (0 when none) and the values before the error as an XML plist array (null as
// the string "(null)"); "call-failed: WHY" and exit 2 when no reply came (an unknown selector
// among them).
#include "platform/foundation/PropertyList.h"
#include "tests/keybag/clients/ClientReplyPrinter.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/Interface.h"
#include "platform/tube/RemoteObjectProxy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <vector>

using namespace platform;

static constexpr const char* kServiceName = "com.velbin.mobile.lockvaultd.tube";
static constexpr const char* kProtocolName = "LVTUBEProtocol";

static bool parseArguments(int argc, char** argv, int i, Array& args) {
    while (i < argc) {
        std::string flag = argv[i];
        if (flag == "--null") {
            args.push_back(Value());
            i += 1;
        } else if (flag == "--int" && i + 1 < argc) {
            args.push_back(Value(std::strtoll(argv[i + 1], nullptr, 0)));
            i += 2;
        } else if (flag == "--bool" && i + 1 < argc) {
            args.push_back(Value(std::strcmp(argv[i + 1], "0") != 0));
            i += 2;
        } else {
            std::fprintf(stderr, "keybag_wire_client: bad argument %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

// One method: the selector as given, any values both ways, the counts the caller names.
static std::shared_ptr<const tube::Interface> interfaceFor(const std::string& selector,
                                                           size_t arguments, size_t replies) {
    std::vector<tube::Param> in(arguments, tube::Param(tube::ArgType::Any));
    std::vector<tube::Param> out(replies, tube::Param(tube::ArgType::Any));
    return tube::Interface::withProtocol(
        kProtocolName, {tube::Method::withReply(selector, std::move(in), std::move(out))});
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: keybag_wire_client SELECTOR REPLY-COUNT [ARG ...]\n");
        return 64;
    }
    const std::string selector = argv[1];
    const size_t replies = std::strtoul(argv[2], nullptr, 10);
    Array args;
    if (!parseArguments(argc, argv, 3, args))
        return 64;
    if (size_t(std::count(selector.begin(), selector.end(), ':')) != args.size() + 1) {
        std::fprintf(stderr, "keybag_wire_client: %s does not take %zu arguments\n",
                     selector.c_str(), args.size());
        return 64;
    }
    auto connection = tube::Connection::create(kServiceName);
    connection->setEventHandler([](const tube::Event&) {});
    connection->setRemoteObjectInterface(interfaceFor(selector, args.size(), replies));
    connection->resume();
    auto answered = std::make_shared<std::promise<std::optional<Array>>>();
    auto why = std::make_shared<std::string>();
    auto proxy = connection->remoteObjectProxyWithErrorHandler([answered, why](const Error& e) {
        *why = e.description();
        answered->set_value(std::nullopt);
    });
    proxy->invoke(selector, std::move(args),
                  [answered](const Array& reply) { answered->set_value(reply); });
    auto future = answered->get_future();
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::printf("call-failed: no answer\n");
        return 2;
    }
    auto reply = future.get();
    if (!reply) {
        std::printf("call-failed: %s\n", why->c_str());
        return 2;
    }
    return printKeybagReply(*reply);
}
