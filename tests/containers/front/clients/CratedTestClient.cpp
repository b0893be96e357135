// A client of "com.velbin.crated" for the process tests: sends the request in the property
// list file argv[1] and prints the reply as an XML property list. Signed at build time with
// the entitlements of each test caller.
//   crated_client REQUEST.plist              one request, its reply
//   crated_client --no-reply REQUEST.plist   the request without a reply context, then the
//                                            same with one: prints what the second gets
//   crated_client --after FILE REQUEST.plist the request as a look-up (no "CreateIfNecessary"),
//                                            so the connection is served; then FILE.waiting is
//                                            made, and once FILE exists the request is sent
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

using namespace platform;

// Property lists have no UUID type: on the way in "uuid:" strings become UUIDs, on the way
// out UUIDs become such strings.
static constexpr std::string_view kUuidPrefix = "uuid:";

static Value uuidsIn(const Value& value) {
    if (value.isString() && value.asString().starts_with(kUuidPrefix)) {
        if (auto uuid = Uuid::parse(value.asString().substr(kUuidPrefix.size())))
            return Value(*uuid);
    }
    if (value.isArray()) {
        Array out;
        for (const Value& element : value.asArray())
            out.push_back(uuidsIn(element));
        return Value(std::move(out));
    }
    if (value.isDictionary()) {
        Dictionary out;
        for (const auto& [key, element] : value.asDictionary())
            out[key] = uuidsIn(element);
        return Value(std::move(out));
    }
    return value;
}

static Value uuidsOut(const Value& value) {
    if (value.isUuid())
        return Value(std::string(kUuidPrefix) + value.asUuid().string());
    if (value.isArray()) {
        Array out;
        for (const Value& element : value.asArray())
            out.push_back(uuidsOut(element));
        return Value(std::move(out));
    }
    if (value.isDictionary()) {
        Dictionary out;
        for (const auto& [key, element] : value.asDictionary())
            out[key] = uuidsOut(element);
        return Value(std::move(out));
    }
    return value;
}

static int printReply(const tube::Event& event) {
    if (event.isError()) {
        std::printf("error: %s\n", event.description().c_str());
        return 2;
    }
    auto xml = writeXmlPropertyList(uuidsOut(Value(event.message().body())));
    if (!xml)
        return 3;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}

// The look-up of the request answered, FILE.waiting made, then FILE waited for.
static void waitForSignalFile(tube::Connection& connection, Dictionary request,
                              const std::string& file) {
    request.erase("CreateIfNecessary");
    (void)connection.sendWithReplySync(std::move(request));
    const int made = ::open((file + ".waiting").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (made >= 0)
        ::close(made);
    while (::access(file.c_str(), F_OK) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

int main(int argc, char** argv) {
    const bool noReply = argc == 3 && std::strcmp(argv[1], "--no-reply") == 0;
    const bool after = argc == 4 && std::strcmp(argv[1], "--after") == 0;
    if (argc != 2 && !noReply && !after) {
        std::fprintf(stderr, "usage: crated_client [--no-reply | --after FILE] REQUEST.plist\n");
        return 64;
    }
    auto read = readPropertyListFile(argv[argc - 1]);
    std::optional<Value> request;
    if (read)
        request = uuidsIn(*read);
    if (!request || !request->isDictionary()) {
        std::fprintf(stderr, "crated_client: no request dictionary in %s\n", argv[argc - 1]);
        return 65;
    }
    auto connection = tube::Connection::create("com.velbin.crated");
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    if (noReply)
        connection->send(request->asDictionary());
    if (after)
        waitForSignalFile(*connection, request->asDictionary(), argv[2]);
    return printReply(connection->sendWithReplySync(request->asDictionary()));
}
