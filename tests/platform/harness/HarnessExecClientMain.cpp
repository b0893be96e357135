// harness_exec_client: a client that changes the program it runs while it holds a connection.
//   race <service> <out file> <program> [args…]
//       connects, writes a "peer" request, forks a child that keeps the socket, and execs
//       <program> in the process that connected. The child answers whatever the server asks
//       on the socket as best it can and writes the reply's identifier to <out file>
//       ("identifier=…", "identifier=" for none, or "invalid").
//   race-request <service> <out file> message|invoke <request.plist> <program> [args…]
//       the same race with the request a daemon expects: the property list's dictionary sent
//       as a message or as an invocation ({"selector", "arguments"}). The child writes the
//       reply's body to <out file> as an XML property list, or "invalid".
//   verified-then-exec <service> <program>
//       asks "peer" over a tube connection and prints "first identifier=…", then execs
//       <program> inherited <fd…> with the connection's socket left open across the exec.
//   inherited <fd…>
//       writes a "peer" request on each inherited socket; prints "second identifier=…" or
//       "second invalid".
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyList.h"
#include "platform/tube/FrameReader.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/Tube.h"
#include "platform/tube/WireFormat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using platform::Dictionary;
namespace wire = platform::tube::wire;

static bool sendFrame(int fd, wire::Kind kind, uint8_t flags, uint64_t id, Dictionary body) {
    auto frame = wire::encodeFrame({kind, flags, 0, id, 0}, platform::Value(std::move(body)));
    if (!frame.ok())
        return false;
    return ::send(fd, frame->bytes.data(), frame->bytes.size(), MSG_NOSIGNAL) ==
           ssize_t(frame->bytes.size());
}

static std::string identifierOf(const platform::Value& body) {
    const platform::Value* id = body.find("identifier");
    return "identifier=" + (id && id->isString() ? id->asString() : std::string());
}

// The first reply (or invocation reply) rendered; "invalid" when the connection ends first,
// "timeout" when nothing comes. Challenges are answered with their nonce, as the connecting
// process would.
static std::string awaitReply(int fd,
                              const std::function<std::string(const platform::Value&)>& render) {
    platform::tube::FrameReader reader;
    std::vector<uint8_t> buffer(64 * 1024);
    uint64_t next = 2;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            return "timeout";
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            return "invalid";
        reader.feed({buffer.data(), size_t(n)});
        while (true) {
            auto frame = reader.next();
            if (!frame.ok())
                return "invalid";
            if (!*frame)
                break;
            auto kind = (*frame)->header.kind;
            if (kind == wire::Kind::Challenge) {
                const platform::Value* nonce = (*frame)->body.find("nonce");
                sendFrame(fd, wire::Kind::Proof, wire::kFinal, next++,
                          {{"nonce", nonce ? *nonce : platform::Value()}});
            } else if (kind == wire::Kind::Refused) {
                return "invalid";
            } else if (kind == wire::Kind::Reply || kind == wire::Kind::InvokeReply ||
                       kind == wire::Kind::InvokeError) {
                return render((*frame)->body);
            }
        }
    }
}

// A "peer" request written raw; the reply's identifier.
static std::string askRaw(int fd) {
    if (!sendFrame(fd, wire::Kind::Message, wire::kExpectsReply, 1, {{"op", "peer"}}))
        return "invalid";
    return awaitReply(fd, [](const platform::Value& body) { return identifierOf(body); });
}

// The reply's body as an XML property list.
static std::string awaitReplyBody(int fd) {
    return awaitReply(fd, [](const platform::Value& body) {
        auto xml = platform::writeXmlPropertyList(body);
        return xml ? std::string(xml->begin(), xml->end()) : std::string("unwritable");
    });
}

static int race(int argc, char** argv) {
    if (argc < 5)
        return 2;
    auto socket = platform::tube::ServiceSocket::connect(argv[2]);
    if (!socket.ok())
        return 1;
    int fd = socket->get();
    if (!sendFrame(fd, wire::Kind::Message, wire::kExpectsReply, 1, {{"op", "peer"}}))
        return 1;
    pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        std::string result = askRaw(fd);
        std::ofstream(argv[3]) << result;
        ::_exit(0);
    }
    // The request went out under this image; the connection stays with the child.
    ::execv(argv[4], argv + 4);
    return 127;
}

static int raceRequest(int argc, char** argv) {
    if (argc < 7)
        return 2;
    auto request = platform::readPropertyListFile(argv[5]);
    if (!request || !request->isDictionary())
        return 2;
    const bool invoke = std::strcmp(argv[4], "invoke") == 0;
    auto socket = platform::tube::ServiceSocket::connect(argv[2]);
    if (!socket.ok())
        return 1;
    int fd = socket->get();
    if (!sendFrame(fd, invoke ? wire::Kind::Invoke : wire::Kind::Message, wire::kExpectsReply, 1,
                   request->asDictionary()))
        return 1;
    pid_t child = ::fork();
    if (child < 0)
        return 1;
    if (child == 0) {
        std::string result = awaitReplyBody(fd);
        std::ofstream(argv[3]) << result;
        ::_exit(0);
    }
    ::execv(argv[6], argv + 6);
    return 127;
}

static std::vector<int> socketDescriptors() {
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return fds;
    while (dirent* e = ::readdir(dir)) {
        int fd = std::atoi(e->d_name);
        char target[64] = {};
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        if (fd > 2 && ::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::strncmp(target, "socket:", 7) == 0)
            fds.push_back(fd);
    }
    ::closedir(dir);
    return fds;
}

static int verifiedThenExec(int argc, char** argv) {
    if (argc < 4)
        return 2;
    auto connection = platform::tube::Connection::create(argv[2]);
    connection->setEventHandler([](const platform::tube::Event&) {});
    connection->resume();
    auto event = connection->sendWithReplySync({{"op", "peer"}});
    if (!event.isMessage())
        return 1;
    std::printf("first %s\n", identifierOf(platform::Value(event.message().body())).c_str());
    std::fflush(stdout);
    std::vector<std::string> args{argv[3], "inherited"};
    for (int fd : socketDescriptors()) {
        ::fcntl(fd, F_SETFD, 0);
        args.push_back(std::to_string(fd));
    }
    std::vector<char*> argvOut;
    for (auto& a : args)
        argvOut.push_back(a.data());
    argvOut.push_back(nullptr);
    ::execv(argvOut[0], argvOut.data());
    return 127;
}

// The client's one socket is its connection to the service.
static int inherited(int argc, char** argv) {
    std::string result = "invalid";
    if (argc == 3)
        result = askRaw(std::atoi(argv[2]));
    else
        result = "sockets: " + std::to_string(argc - 2);
    std::printf("second %s\n", result.c_str());
    return 0;
}

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "race")
        return race(argc, argv);
    if (mode == "race-request")
        return raceRequest(argc, argv);
    if (mode == "verified-then-exec")
        return verifiedThenExec(argc, argv);
    if (mode == "inherited")
        return inherited(argc, argv);
    std::fprintf(stderr, "usage: %s race|race-request|verified-then-exec|inherited …\n", argv[0]);
    return 2;
}
