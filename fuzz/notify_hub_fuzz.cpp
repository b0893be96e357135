// What any local process may write to the notification hub's socket: a hub of this process
// serves up to four clients per input, each handed bytes the input chooses (whole frames
// around its property lists, or raw bytes). The hub must answer a fresh client's ping after
// every input, whatever the others sent; a client it closed hears nothing more.
#include "fuzz/LocalSocketFuzzClient.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/notify/FrameReader.h"
#include "platform/notify/NotifyHub.h"
#include "platform/notify/NotifyProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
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
    return fuzzsupport::connectClient(notify::NotifyHub::socketPath());
}

void writeSome(int fd, const uint8_t* bytes, size_t size) {
    // Never blocks: a hub that stops reading a client is its right.
    (void)::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool answersPing() {
    auto frame =
        notify::encodeFrame({{notify::protocol::kOpKey, "ping"}, {notify::protocol::kSeqKey, 1}});
    return frame.ok() && fuzzsupport::answersFreshClient(notify::NotifyHub::socketPath(), *frame,
                                                         notify::FrameReader());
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
        fuzzsupport::drain(fd);
    }
    if (!answersPing())
        std::abort();
    for (int fd : clients)
        if (fd >= 0)
            ::close(fd);
    return 0;
}
