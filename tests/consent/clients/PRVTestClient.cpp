// A client of "com.velbin.grantd" for the process tests, signed at build time as each caller.
// Sends one request made of KEY=VALUE arguments ("true"/"false" are booleans, digits integers,
// "uuid:<text>" a UUID, "data:<n>" n zero bytes, "[a,b]" an array of such values, anything
// else a string) and prints the reply as an XML property list, or {"failed": why}.
//   grantd_client [--oneway] function=PRVAccessGetOverride service=kPRVServiceCamera
//   grantd_client --exec-after-send PROGRAM KEY=VALUE...   sends the request, then becomes
//                                                          PROGRAM --idle before any answer
//   grantd_client --idle                                   stays a moment, sends nothing
#include "platform/foundation/PropertyList.h"
#include "platform/tube/Connection.h"
#include "platform/tube/Event.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

using namespace platform;

static Value valueOf(const std::string& text);

static Value arrayOf(const std::string& list) {
    Array elements;
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        elements.push_back(valueOf(list.substr(start, comma - start)));
        start = comma + 1;
    }
    return Value(std::move(elements));
}

static Value valueOf(const std::string& text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']')
        return arrayOf(text.substr(1, text.size() - 2));
    if (text.rfind("uuid:", 0) == 0) {
        auto uuid = Uuid::parse(text.substr(5));
        return uuid ? Value(*uuid) : Value(text);
    }
    if (text.rfind("data:", 0) == 0)
        return Value(Data(size_t(std::stoul(text.substr(5))), 0));
    if (text == "true" || text == "false")
        return Value(text == "true");
    if (!text.empty() && std::all_of(text.begin(), text.end(), ::isdigit))
        return Value(int64_t(std::stoll(text)));
    return Value(text);
}

static int print(const Dictionary& reply) {
    auto xml = writeXmlPropertyList(Value(reply));
    if (!xml)
        return 3;
    std::fwrite(xml->data(), 1, xml->size(), stdout);
    return 0;
}

// The request on its way, then another image in this process: whatever the daemon asks of
// the sender from now on, the answer is the new image's.
static int execAfterSend(const std::shared_ptr<tube::Connection>& connection,
                         const Dictionary& request, const char* program) {
    // A first answer: the connection is up, so the next request goes out at once.
    connection->sendWithReplySync({{"function", "PRVAccessGetOverride"}});
    connection->sendWithReply(request, nullptr, [](const tube::Event&) {});
    ::execl(program, program, "--idle", static_cast<char*>(nullptr));
    return 71;
}

int main(int argc, char** argv) {
    bool oneWay = false;
    const char* execProgram = nullptr;
    Dictionary request;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--oneway") {
            oneWay = true;
            continue;
        }
        if (argument == "--idle") {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return 0;
        }
        if (argument == "--exec-after-send" && i + 1 < argc) {
            execProgram = argv[++i];
            continue;
        }
        auto equals = argument.find('=');
        if (equals == std::string::npos)
            return 64;
        request[argument.substr(0, equals)] = valueOf(argument.substr(equals + 1));
    }
    auto connection = tube::Connection::create("com.velbin.grantd");
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    if (execProgram)
        return execAfterSend(connection, request, execProgram);
    if (oneWay) {
        connection->send(request);
        return print({});
    }
    tube::Event event = connection->sendWithReplySync(request);
    if (event.isError())
        return print({{"failed", event.description()}});
    return print(event.message().body());
}
