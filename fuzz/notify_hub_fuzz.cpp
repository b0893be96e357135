// What any local process may write to the notification hub's socket: a hub of this process
// serves up to four clients per input, each handed bytes the input chooses (whole frames
// around its property lists, or raw bytes). The hub must answer a fresh client's ping after
// every input, whatever the others sent; a client it closed hears nothing more.
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/FrameReader.h"
#include "platform/notify/NotifyHub.h"
#include "platform/notify/NotifyProtocol.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace platform;

namespace {

struct Hub {
    Hub() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "notify_hub_fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data()) || !createFreshDeviceRoot(pattern + "/root"))
            std::abort();
        setDeviceRoot(pattern + "/root");
        auto made = notify::NotifyHub::listen();
        if (!made)
            std::abort();
        hub = std::move(*made);
        std::thread([h = hub.get()] { h->run(); }).detach();
    }
    std::unique_ptr<notify::NotifyHub> hub;
};

int connectClient() {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = notify::NotifyHub::socketPath();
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

void writeSome(int fd, const uint8_t* bytes, size_t size) {
    // Never blocks: a hub that stops reading a client is its right.
    (void)::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Reads what the hub sent this client so far, so it never holds a full socket.
void drain(int fd) {
    uint8_t buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// A fresh client's ping is answered within 5 s: the hub still serves. libFuzzer's timer
// interrupts the waits, which then go on.
bool answersPing() {
    int fd = connectClient();
    auto frame =
        notify::encodeFrame({{notify::protocol::kOpKey, "ping"}, {notify::protocol::kSeqKey, 1}});
    ssize_t sent = -1;
    while (frame.ok() && (sent = ::send(fd, frame->data(), frame->size(), MSG_NOSIGNAL)) < 0 &&
           errno == EINTR) {
    }
    bool answered = frame.ok() && sent == ssize_t(frame->size());
    notify::FrameReader reader;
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

// Records: a byte (the client in its low two bits; bit 2: raw bytes rather than a frame
// around a property list; bit 3: that client closes), a two-byte length and the bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Hub* hub = new Hub;
    (void)hub;
    int clients[4] = {-1, -1, -1, -1};
    for (size_t at = 0; at + 3 <= size;) {
        const uint8_t op = data[at];
        int& fd = clients[op & 3];
        size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = std::min(length, size - at);
        const uint8_t* body = data + at;
        at += length;
        if (op & 8) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
            continue;
        }
        if (fd < 0)
            fd = connectClient();
        if (op & 4) {
            writeSome(fd, body, length);
        } else if (auto message = readPropertyList({body, length});
                   message.ok() && message->isDictionary()) {
            if (auto frame = notify::encodeFrame(message->asDictionary()); frame.ok())
                writeSome(fd, frame->data(), frame->size());
        }
        drain(fd);
    }
    if (!answersPing())
        std::abort();
    for (int fd : clients)
        if (fd >= 0)
            ::close(fd);
    return 0;
}
