// What a client may write to the service manager's socket: a manager of this process, with no
// services, serves up to four clients per input, each handed bytes the input chooses (whole
// messages around its property lists, or raw bytes). The manager must answer a fresh client's
// list request after every input, whatever the others sent. A shutdown or a userspace reboot
// ends the manager by design, so a record that would deliver one is not sent.
#include "fuzz/LocalSocketFuzzClient.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/DeviceRoot.h"
#include "platform/foundation/PropertyList.h"
#include "platform/svcmgr/MessageReader.h"
#include "platform/svcmgr/Protocol.h"
#include "platform/svcmgr/daemon/EventLoop.h"
#include "platform/svcmgr/daemon/ServiceManager.h"

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sys/socket.h>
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
            fd = fuzzsupport::connectClient(svcmgr::protocol::svcmgrSocketPath());
        // Never blocks: a manager that stops reading a client is its right. Bytes that did
        // not go would leave the stream above unlike the manager's, so the client ends.
        if (::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT) != ssize_t(size))
            return close();
        stream.insert(stream.end(), bytes, bytes + size);
        fuzzsupport::drain(fd);
    }

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        stream.clear();
    }
};

// A fresh client's list request is answered: the manager still serves.
bool answersList() {
    auto frame = svcmgr::encodeMessage(
        {{svcmgr::protocol::kOpKey, svcmgr::protocol::opName(svcmgr::protocol::Op::List)},
         {svcmgr::protocol::kSeqKey, 1}});
    return frame.ok() && fuzzsupport::answersFreshClient(svcmgr::protocol::svcmgrSocketPath(),
                                                         *frame, svcmgr::MessageReader());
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
