// keybag_client: calls one operation of "com.velbin.mobile.lockvaultd.tube" and prints the reply.
//   keybag_client SELECTOR|NUMBER [ARG ...]   one argument per selector keyword, in order:
//     --int N  --uint N  --bool 0|1  --data-hex HEX  --string S  --dict-xml PLIST  --null
//     --secret TEXT (a pipe with TEXT + its length: two arguments)  --long-secret N (N bytes)
//     --short-secret TEXT LEN (announces LEN, sends TEXT)
// Prints "error: CODE" (0 when none) and the values before the error as an XML plist array
// (null as the string "(null)"); "call-failed: WHY" and exit 2 when no reply came.
#include "keybag/service/LVTUBEProtocol.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"
#include "tests/keybag/clients/ClientReplyPrinter.h"
#include "platform/tube/Connection.h"
#include "platform/tube/ErrorCoding.h"
#include "platform/tube/Protocol.h"
#include "platform/tube/RemoteObjectProxy.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <unistd.h>

using namespace platform;


static std::optional<Value> secretHandle(const std::string& text) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    ssize_t wrote = text.empty() ? 0 : ::write(fds[1], text.data(), text.size());
    ::close(fds[1]);
    if (wrote != static_cast<ssize_t>(text.size())) {
        ::close(fds[0]);
        return std::nullopt;
    }
    return Value(FileDescriptor(fds[0]));
}

static bool addSecret(Array& args, const std::string& text, uint64_t announced) {
    auto handle = secretHandle(text);
    if (!handle)
        return false;
    args.push_back(std::move(*handle));
    args.push_back(Value(announced));
    return true;
}

// Reads the typed arguments; false with a message on a malformed one.
static bool parseArguments(int argc, char** argv, int i, Array& args) {
    auto need = [&](int n) { return i + n < argc; };
    while (i < argc) {
        std::string flag = argv[i];
        if (flag == "--null") {
            args.push_back(Value());
            i += 1;
        } else if (flag == "--int" && need(1)) {
            args.push_back(Value(std::strtoll(argv[i + 1], nullptr, 0)));
            i += 2;
        } else if (flag == "--uint" && need(1)) {
            args.push_back(Value(std::strtoull(argv[i + 1], nullptr, 0)));
            i += 2;
        } else if (flag == "--bool" && need(1)) {
            args.push_back(Value(std::strcmp(argv[i + 1], "0") != 0));
            i += 2;
        } else if (flag == "--string" && need(1)) {
            args.push_back(Value(std::string(argv[i + 1])));
            i += 2;
        } else if (flag == "--data-hex" && need(1)) {
            auto data = platform::dataFromHex(argv[i + 1]);
            if (!data)
                return false;
            args.push_back(Value(std::move(*data)));
            i += 2;
        } else if (flag == "--dict-xml" && need(1)) {
            std::string text = argv[i + 1];
            auto value =
                readPropertyList({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
            if (!value || !value->isDictionary())
                return false;
            args.push_back(std::move(*value));
            i += 2;
        } else if (flag == "--secret" && need(1)) {
            std::string text = argv[i + 1];
            if (!addSecret(args, text, text.size()))
                return false;
            i += 2;
        } else if (flag == "--long-secret" && need(1)) {
            std::string text(std::strtoull(argv[i + 1], nullptr, 0), 'x');
            if (!addSecret(args, text, text.size()))
                return false;
            i += 2;
        } else if (flag == "--short-secret" && need(2)) {
            if (!addSecret(args, argv[i + 1], std::strtoull(argv[i + 2], nullptr, 0)))
                return false;
            i += 3;
        } else {
            std::fprintf(stderr, "keybag_client: bad argument %s\n", argv[i]);
            return false;
        }
    }
    return true;
}

// By selector, or by protocol number (1-56): the protocol's endpoints in order.
static const tube::Method* findOperation(const tube::Interface& interface, const char* name) {
    char* end = nullptr;
    long number = std::strtol(name, &end, 10);
    if (!*name || *end)
        return interface.find(name);
    if (number < 1 || number > static_cast<long>(interface.methods().size()))
        return nullptr;
    return &interface.methods()[number - 1];
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: keybag_client SELECTOR|NUMBER [ARG ...]\n");
        return 64;
    }
    auto interface = tube::interfaceOf<lockvaultd::LVTUBEProtocol>();
    const tube::Method* operation = findOperation(*interface, argv[1]);
    if (!operation) {
        std::fprintf(stderr, "keybag_client: no operation %s\n", argv[1]);
        return 64;
    }
    Array args;
    if (!parseArguments(argc, argv, 2, args))
        return 64;
    auto connection = tube::Connection::create(lockvaultd::kLVTUBEServiceName);
    connection->setEventHandler([](const tube::Event&) {});
    connection->setRemoteObjectInterface(interface);
    connection->resume();
    auto answered = std::make_shared<std::promise<std::optional<Array>>>();
    auto why = std::make_shared<std::string>();
    auto proxy = connection->remoteObjectProxyWithErrorHandler([answered, why](const Error& e) {
        *why = e.description();
        answered->set_value(std::nullopt);
    });
    proxy->invoke(operation->selector, std::move(args),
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
