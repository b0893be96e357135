// What a client may write to the service manager's socket: a manager of this process, with no
// services, serves up to four clients per input, each handed bytes the input chooses (whole
// messages around its property lists, or raw bytes). The manager must answer a fresh client's
// list request after every input, whatever the others sent. A shutdown or a userspace reboot
// ends the manager by design, so a record that would deliver one is not sent.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/MessageReader.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/daemon/EventLoop.h"
#include "platform/svcmgr/daemon/ServiceManager.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

struct Manager {
    Manager() {
        std::signal(SIGPIPE, SIG_IGN);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "svcmgr_socket_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()) || !createFreshDeviceRoot(pattern + "/root"))
            std::abort();
        setDeviceRoot(pattern + "/root");
        auto made = svcmgr::EventLoop::create();
        if (!made)
            std::abort();
        loop = std::move(*made);
        manager = std::make_unique<svcmgr::ServiceManager>(
            *loop, std::vector<svcmgr::ServiceDefinition>{}, std::vector<std::string>{});
        if (!manager->start())
            std::abort();
        std::thread([l = loop.get()] { l->run(); }).detach();
    }
    std::unique_ptr<svcmgr::EventLoop> loop;
    std::unique_ptr<svcmgr::ServiceManager> manager;
};

int connectClient() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = svcmgr::protocol::svcmgrSocketPath();
    if (fd < 0 || path.size() >= sizeof address.sun_path)
        std::abort();
    std::copy(path.begin(), path.end(), address.sun_path);
    int connected;
    while ((connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) !=
               0 &&
           errno == EINTR) {
    }
    if (connected != 0 && errno != EISCONN)
        std::abort();
    return fd;
}

// Reads what the manager sent this client so far, so it never holds a full socket.
void drain(int fd) {
    uint8_t buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

bool endsTheManager(const Dictionary& message) {
    auto op = message.find(svcmgr::protocol::kOpKey);
    if (op == message.end() || !op->second.isString())
        return false;
    const auto parsed = svcmgr::protocol::opFromName(op->second.asString());
    return parsed == svcmgr::protocol::Op::Shutdown || parsed == svcmgr::protocol::Op::Reboot;
}

// One client's connection and what it was sent: a record is sent only if the messages it
// completes leave the manager running.
struct Client {
    int fd = -1;
    std::vector<uint8_t> stream;

    bool wouldEndTheManager(const uint8_t* bytes, size_t size) const {
        svcmgr::MessageReader reader;
        reader.append(stream);
        reader.append({bytes, size});
        for (;;) {
            auto next = reader.next();
            if (!next.ok() || !*next)
                return false;
            if (endsTheManager(**next))
                return true;
        }
    }

    void send(const uint8_t* bytes, size_t size) {
        if (wouldEndTheManager(bytes, size))
            return;
        if (fd < 0)
            fd = connectClient();
        // Never blocks: a manager that stops reading a client is its right. Bytes that did
        // not go would leave the stream above unlike the manager's, so the client ends.
        if (::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(size))
            return close();
        stream.insert(stream.end(), bytes, bytes + size);
        drain(fd);
    }

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        stream.clear();
    }
};

// A fresh client's list request is answered within 5 s: the manager still serves.
// libFuzzer's timer interrupts the waits, which then go on.
bool answersList() {
    int fd = connectClient();
    auto frame = svcmgr::encodeMessage(
        {{svcmgr::protocol::kOpKey, svcmgr::protocol::opName(svcmgr::protocol::Op::List)},
         {svcmgr::protocol::kSeqKey, 1}});
    ssize_t sent = -1;
    while (frame.ok() && (sent = ::send(fd, frame->data(), frame->size(), MSG_NOSIGNAL)) < 0 &&
           errno == EINTR) {
    }
    bool answered = frame.ok() && sent == ssize_t(frame->size());
    svcmgr::MessageReader reader;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, int(std::max<int64_t>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 1) {
            answered = false;
            break;
        }
        uint8_t buffer[4096];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            answered = false;
            break;
        }
        reader.append({buffer, size_t(n)});
        auto next = reader.next();
        if (!next.ok())
            answered = false;
        else if (*next)
            break;
    }
    ::close(fd);
    return answered;
}

} // namespace

// Records: a byte (the client in its low two bits; bit 2: raw bytes rather than a message
// around a property list; bit 3: that client closes), a two-byte length and the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Manager* manager = new Manager;
    (void)manager;
    Client clients[4];
    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t op = data[at];
        Client& client = clients[op & 3];
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = std::min(length, size - at);
        const uint8_t* body = data + at;
        at += length;
        if (op & 8) {
            client.close();
            continue;
        }
        if (op & 4) {
            client.send(body, length);
        } else if (auto message = readPropertyList({body, length});
                   message.ok() && message->isDictionary()) {
            if (auto frame = svcmgr::encodeMessage(message->asDictionary()); frame.ok())
                client.send(frame->data(), frame->size());
        }
    }
    if (!answersList())
        std::abort();
    for (Client& client : clients)
        client.close();
    return 0;
}
