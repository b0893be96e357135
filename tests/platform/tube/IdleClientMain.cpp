// Connections to a service as another user, for the tests of the listener's limits.
//   tube_idle_client [--uid U] <service> hold <count>
//     opens <count> connections and sends nothing; prints "connected <n>" once they are
//     made, then "refused <i>" for each the listener refused and "closed <i>" for each
//     closed without a word. Runs until killed.
//   tube_idle_client [--uid U] <service> flood <count> <requests> [key=value ...]
//     on each of <count> connections: one request answered (a challenge answered on the
//     way), then up to <requests> more that it never reads the replies to; prints
//     "flooding <n>" and runs until killed. With selector=<name> the requests are calls of
//     that method of the exported interface, without arguments.
//   tube_idle_client [--uid U] <service> pipeline <count> <depth> [key=value ...]
//     on each of <count> connections: one request answered, then <depth> requests kept
//     outstanding, a new one sent for each reply read; prints "pipelining <n>" once all are
//     going and runs until killed.
//   tube_idle_client [--uid U] <service> progress <count> <polls> <selector> [argument ...]
//     on each of <count> connections: a call of <selector> (a progress endpoint) with its
//     own token and the string arguments, and one poll of that progress read to its answer;
//     then <polls> more polls, after versions 0, 1, 2 ..., that it never reads the replies
//     to; prints "flooding <n>" and runs until killed.
//   tube_idle_client [--uid U] <service> ask [key=value ...]
//     sends the dictionary and waits for the reply: "answered <ms>" or "error <text>".
//   tube_idle_client [--uid U] <service> invoke <selector> [argument ...]
//     calls the method with string arguments in which %HH stands for that byte, put in the
//     frame as they are, whatever they hold: "answered" once it is answered, "refused" or
//     "closed" when the connection ends first.
// Values given as key=value are strings.
#include "platform/foundation/DevicePath.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/Tube.h"
#include "platform/tube/WireFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

bool becomeUser(uid_t uid) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
        ::setresuid(uid, uid, uid) != 0)
        return false;
    // Connects go through /proc/self/fd, which a changed identity would otherwise close.
    return ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

struct Held {
    FileDescriptor socket;
    std::vector<uint8_t> bytes;
    bool done = false;
};

// Takes one whole frame off the front of `bytes`: its kind and payload.
std::optional<std::pair<tube::wire::Kind, std::vector<uint8_t>>>
takeFrame(std::vector<uint8_t>& bytes) {
    using namespace tube::wire;
    if (bytes.size() < kLengthPrefixBytes + kHeaderBytes)
        return std::nullopt;
    uint32_t length = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                      (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    if (bytes.size() < kLengthPrefixBytes + length)
        return std::nullopt;
    auto kind = Kind(bytes[kLengthPrefixBytes + 1]);
    std::vector<uint8_t> payload(bytes.begin() + kLengthPrefixBytes,
                                 bytes.begin() + long(kLengthPrefixBytes + length));
    bytes.erase(bytes.begin(), bytes.begin() + long(kLengthPrefixBytes + length));
    return std::make_pair(kind, std::move(payload));
}

bool sendFrame(int fd, tube::wire::Kind kind, uint8_t flags, uint64_t id, Dictionary body,
               int sendFlags = 0) {
    auto frame = tube::wire::encodeFrame({kind, flags, 0, id, 0}, Value(std::move(body)));
    if (!frame.ok())
        return false;
    return ::send(fd, frame->bytes.data(), frame->bytes.size(), MSG_NOSIGNAL | sendFlags) ==
           ssize_t(frame->bytes.size());
}

// A freshly started process is asked to show that it made the connection.
void answerChallenge(int fd, const std::vector<uint8_t>& payload) {
    auto body = tube::wire::decodeBody(payload, {});
    const Value* nonce = body.ok() && body->isDictionary() ? body->find("nonce") : nullptr;
    if (nonce)
        sendFrame(fd, tube::wire::Kind::Proof, tube::wire::kFinal, 1, {{"nonce", *nonce}});
}

// True once the connection is over (refused or closed), with its line printed.
bool readFrom(Held& held, size_t index) {
    uint8_t buffer[4096];
    ssize_t n = ::read(held.socket.get(), buffer, sizeof buffer);
    if (n <= 0) {
        std::printf("closed %zu\n", index);
        return true;
    }
    held.bytes.insert(held.bytes.end(), buffer, buffer + n);
    while (auto frame = takeFrame(held.bytes)) {
        if (frame->first == tube::wire::Kind::Challenge)
            answerChallenge(held.socket.get(), frame->second);
        if (frame->first == tube::wire::Kind::Refused) {
            std::printf("refused %zu\n", index);
            return true;
        }
    }
    return false;
}

Dictionary bodyOf(char** pairs, int count) {
    Dictionary body;
    for (int i = 0; i < count; ++i) {
        std::string pair = pairs[i];
        size_t eq = pair.find('=');
        if (eq != std::string::npos)
            body[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return body;
}

// What a flood sends: a message of the key=value pairs, or with "selector=<name>" a call of
// that method without arguments.
struct Request {
    tube::wire::Kind kind = tube::wire::Kind::Message;
    Dictionary body;
};

Request requestOf(Dictionary pairs) {
    auto selector = pairs.find("selector");
    if (selector == pairs.end())
        return {tube::wire::Kind::Message, std::move(pairs)};
    return {tube::wire::Kind::Invoke, {{"selector", selector->second}, {"arguments", Array()}}};
}

// One request, read to its answer; false when the connection ended first.
bool firstExchange(int fd, const Request& request) {
    using namespace tube::wire;
    if (!sendFrame(fd, request.kind, kExpectsReply, 1, request.body))
        return false;
    std::vector<uint8_t> bytes;
    for (;;) {
        uint8_t buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        bytes.insert(bytes.end(), buffer, buffer + n);
        while (auto frame = takeFrame(bytes)) {
            if (frame->first == Kind::Challenge)
                answerChallenge(fd, frame->second);
            else if (frame->first == Kind::Reply || frame->first == Kind::InvokeReply ||
                     frame->first == Kind::InvokeError)
                return true;
            else if (frame->first == Kind::Refused)
                return false;
        }
    }
}

// Every connection is made and answered once before any floods: a flooded daemon may not
// answer the next one.
int flood(const std::string& service, size_t count, size_t requests, const Request& request) {
    std::vector<FileDescriptor> held;
    for (size_t i = 0; i < count; ++i) {
        auto socket = tube::ServiceSocket::connect(service);
        if (socket.ok() && firstExchange(socket->get(), request))
            held.push_back(std::move(*socket));
    }
    for (auto& socket : held)
        for (size_t r = 0; r < requests; ++r)
            if (!sendFrame(socket.get(), request.kind, tube::wire::kExpectsReply, r + 2,
                           request.body, MSG_DONTWAIT))
                break;
    std::printf("flooding %zu\n", held.size());
    std::fflush(stdout);
    for (;;)
        ::pause();
}

Request progressCall(const std::string& selector, int64_t token,
                     const std::vector<std::string>& arguments) {
    Array values{Value(token)};
    for (const auto& argument : arguments)
        values.push_back(Value(argument));
    return {tube::wire::Kind::Invoke,
            {{"selector", "progressToken:" + selector}, {"arguments", std::move(values)}}};
}

Request progressPoll(int64_t token, int64_t afterVersion) {
    return {tube::wire::Kind::Invoke,
            {{"selector", "progressUpdateForToken:afterVersion:reply:"},
             {"arguments", Array{Value(token), Value(afterVersion)}}}};
}

// The work is under way once its progress answered a poll; the polls after that are never
// read, so their answers (at once, or held until the progress moves) pile up at the service.
int floodProgress(const std::string& service, size_t count, size_t polls,
                  const std::string& selector, const std::vector<std::string>& arguments) {
    using tube::wire::kExpectsReply;
    std::vector<FileDescriptor> held;
    for (size_t i = 0; i < count; ++i) {
        const auto token = int64_t(i + 1);
        const Request work = progressCall(selector, token, arguments);
        auto socket = tube::ServiceSocket::connect(service);
        if (!socket.ok() ||
            !sendFrame(socket->get(), work.kind, kExpectsReply, 1000000, work.body) ||
            !firstExchange(socket->get(), progressPoll(token, 0)))
            continue;
        for (size_t r = 0; r < polls; ++r) {
            const Request poll = progressPoll(token, int64_t(r));
            if (!sendFrame(socket->get(), poll.kind, kExpectsReply, r + 2, poll.body, MSG_DONTWAIT))
                break;
        }
        held.push_back(std::move(*socket));
    }
    std::printf("flooding %zu\n", held.size());
    std::fflush(stdout);
    for (;;)
        ::pause();
}

struct Pipelined {
    FileDescriptor socket;
    std::vector<uint8_t> bytes;
    size_t owed = 0; // requests to send when the socket takes them
    uint64_t nextId = 2;
};

// Sends what `p` owes, as far as the socket takes it now.
void sendOwed(Pipelined& p, const Request& request) {
    while (p.owed > 0 && sendFrame(p.socket.get(), request.kind, tube::wire::kExpectsReply,
                                   p.nextId, request.body, MSG_DONTWAIT)) {
        ++p.nextId;
        --p.owed;
    }
}

// A reply read means one more request owed; false once the connection is over.
bool readReplies(Pipelined& p) {
    using tube::wire::Kind;
    uint8_t buffer[16384];
    ssize_t n = ::read(p.socket.get(), buffer, sizeof buffer);
    if (n <= 0)
        return false;
    p.bytes.insert(p.bytes.end(), buffer, buffer + n);
    while (auto frame = takeFrame(p.bytes)) {
        if (frame->first == Kind::Refused)
            return false;
        if (frame->first == Kind::Reply || frame->first == Kind::InvokeReply ||
            frame->first == Kind::InvokeError)
            ++p.owed;
    }
    return true;
}

int pipeline(const std::string& service, size_t count, size_t depth, const Request& request) {
    std::vector<Pipelined> held;
    for (size_t i = 0; i < count; ++i) {
        auto socket = tube::ServiceSocket::connect(service);
        if (socket.ok() && firstExchange(socket->get(), request))
            held.push_back(Pipelined{std::move(*socket), {}, depth});
    }
    for (auto& p : held)
        sendOwed(p, request);
    std::printf("pipelining %zu\n", held.size());
    std::fflush(stdout);
    for (;;) {
        std::vector<pollfd> fds;
        for (auto& p : held)
            if (p.socket.get() >= 0)
                fds.push_back({p.socket.get(), short(POLLIN | (p.owed > 0 ? POLLOUT : 0)), 0});
        if (fds.empty())
            ::pause();
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        size_t k = 0;
        for (auto& p : held) {
            if (p.socket.get() < 0)
                continue;
            short revents = fds[k++].revents;
            if ((revents & (POLLIN | POLLHUP | POLLERR)) && !readReplies(p)) {
                p.socket = FileDescriptor();
                continue;
            }
            sendOwed(p, request);
        }
    }
}

int hold(const std::string& service, size_t count) {
    std::vector<Held> held;
    for (size_t i = 0; i < count; ++i) {
        auto socket = tube::ServiceSocket::connect(service);
        if (!socket.ok()) {
            std::printf("failed %zu %s\n", i, socket.error().localizedDescription().c_str());
            continue;
        }
        held.push_back(Held{std::move(*socket), {}, false});
    }
    std::printf("connected %zu\n", held.size());
    std::fflush(stdout);
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<size_t> which;
        for (size_t i = 0; i < held.size(); ++i)
            if (!held[i].done) {
                fds.push_back({held[i].socket.get(), POLLIN, 0});
                which.push_back(i);
            }
        if (fds.empty()) {
            ::pause();
            continue;
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        for (size_t k = 0; k < fds.size(); ++k)
            if (fds[k].revents != 0 && readFrom(held[which[k]], which[k])) {
                held[which[k]].done = true;
                held[which[k]].socket = FileDescriptor();
            }
        std::fflush(stdout);
    }
}

int ask(const std::string& service, Dictionary body) {
    auto connection = tube::Connection::create(service);
    connection->setEventHandler([](const tube::Event&) {});
    connection->resume();
    auto start = std::chrono::steady_clock::now();
    auto event = connection->sendWithReplySync(std::move(body));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    if (event.isError()) {
        std::printf("error %s\n", event.error().localizedDescription().c_str());
        return 1;
    }
    std::printf("answered %lld\n", (long long)ms.count());
    return 0;
}

std::string unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The frame is encoded with a stand-in of the same length for each argument (the encoder
// refuses what a decoder would), which the argument's bytes then replace.
std::optional<std::vector<uint8_t>> invocationFrame(const std::string& selector,
                                                    const std::vector<std::string>& arguments) {
    Array standIns;
    for (size_t i = 0; i < arguments.size(); ++i)
        standIns.push_back(Value(std::string(arguments[i].size(), char(1 + i % 31))));
    auto frame =
        tube::wire::encodeFrame({tube::wire::Kind::Invoke, tube::wire::kExpectsReply, 0, 1, 0},
                                Value(Dictionary{{"selector", selector}, {"arguments", standIns}}));
    if (!frame.ok())
        return std::nullopt;
    std::vector<uint8_t> bytes(frame->bytes.begin(), frame->bytes.end());
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& standIn = standIns[i].asString();
        auto at = std::search(bytes.begin(), bytes.end(), standIn.begin(), standIn.end());
        if (at == bytes.end())
            return std::nullopt;
        std::copy(arguments[i].begin(), arguments[i].end(), at);
    }
    return bytes;
}

int invoke(const std::string& service, const std::string& selector,
           const std::vector<std::string>& arguments) {
    using namespace tube::wire;
    auto frame = invocationFrame(selector, arguments);
    auto socket = tube::ServiceSocket::connect(service);
    if (!frame || !socket.ok()) {
        std::printf("error cannot send\n");
        return 1;
    }
    if (::send(socket->get(), frame->data(), frame->size(), MSG_NOSIGNAL) !=
        ssize_t(frame->size())) {
        std::printf("closed\n");
        return 0;
    }
    std::vector<uint8_t> bytes;
    for (;;) {
        uint8_t buffer[4096];
        ssize_t n = ::read(socket->get(), buffer, sizeof buffer);
        if (n <= 0) {
            std::printf("closed\n");
            return 0;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
        while (auto got = takeFrame(bytes)) {
            if (got->first == Kind::Challenge) {
                answerChallenge(socket->get(), got->second);
            } else if (got->first == Kind::InvokeReply || got->first == Kind::InvokeError) {
                std::printf("answered\n");
                return 0;
            } else if (got->first == Kind::Refused) {
                std::printf("refused\n");
                return 0;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Thousands of connections need as many descriptors.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    int at = 1;
    if (argc > 2 && std::strcmp(argv[1], "--uid") == 0) {
        if (!becomeUser(uid_t(std::strtoul(argv[2], nullptr, 10)))) {
            std::printf("error cannot become uid %s\n", argv[2]);
            return 126;
        }
        at = 3;
    }
    if (argc - at < 2) {
        std::fprintf(stderr, "usage: %s [--uid U] <service> hold <count> | ask [k=v ...]\n",
                     argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string service = argv[at];
    std::string mode = argv[at + 1];
    if (mode == "hold" && argc - at == 3)
        return hold(service, std::strtoul(argv[at + 2], nullptr, 10));
    if (mode == "flood" && argc - at >= 4)
        return flood(service, std::strtoul(argv[at + 2], nullptr, 10),
                     std::strtoul(argv[at + 3], nullptr, 10),
                     requestOf(bodyOf(argv + at + 4, argc - at - 4)));
    if (mode == "pipeline" && argc - at >= 4)
        return pipeline(service, std::strtoul(argv[at + 2], nullptr, 10),
                        std::strtoul(argv[at + 3], nullptr, 10),
                        requestOf(bodyOf(argv + at + 4, argc - at - 4)));
    if (mode == "progress" && argc - at >= 5)
        return floodProgress(service, std::strtoul(argv[at + 2], nullptr, 10),
                             std::strtoul(argv[at + 3], nullptr, 10), argv[at + 4],
                             std::vector<std::string>(argv + at + 5, argv + argc));
    if (mode == "ask")
        return ask(service, bodyOf(argv + at + 2, argc - at - 2));
    if (mode == "invoke" && argc - at >= 3) {
        std::vector<std::string> arguments;
        for (int i = at + 3; i < argc; ++i)
            arguments.push_back(unescaped(argv[i]));
        return invoke(service, argv[at + 2], arguments);
    }
    return 2;
}
