#include "containers/upcall/QRVUpcallServer.h"

#include "containers/front/QRVLog.h"
#include "containers/upcall/QRVUpcall.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/ReadSource.h"
#include "platform/simkernel/UpcallPort.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace crated {

namespace {

using platform::dispatch::ReadSource;

constexpr size_t kTrailerFormatOffset = 52;
constexpr size_t kTrailerSizeOffset = 56;

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// The message as the kernel's transport would hand it over: the sender's 52 bytes, then the
// trailer with its audit token, which only the transport writes. Fewer bytes are no message:
// padding them would let a short message pass the size checks.
std::optional<QRVUpcallRequestMessage> received(platform::simkernel::UpcallPacket packet,
                                                uint32_t pid, uid_t uid, gid_t gid) {
    if (packet.message.size() < kQRVUpcallMessageSize)
        return std::nullopt;
    QRVUpcallRequestMessage request;
    request.header = std::move(packet.message);
    request.header.resize(kQRVUpcallMessageWithTrailerSize, 0);
    putWord(request.header, kTrailerFormatOffset, 0);
    putWord(request.header, kTrailerSizeOffset, uint32_t(kQRVUpcallTrailerSize));
    // auid, euid, egid, ruid, rgid, pid, asid, pid version
    const uint32_t token[8] = {uid, uid, gid, uid, gid, pid, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        putWord(request.header, kQRVUpcallAuditTokenOffset + 4 * i, token[i]);
    request.outOfLine = std::move(packet.outOfLine);
    return request;
}

// Serves one connection's packets; ends with the stream or its first bad packet.
void serveConnection(int fd, bool kernel) {
    auto source = ReadSource::create(fd, platform::dispatch::mainQueue());
    if (!source) {
        ::close(fd);
        return;
    }
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (!kernel && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        peer.pid = -1;
    std::weak_ptr<ReadSource> weak = source;
    source->setEventHandler([fd, kernel, peer, weak] {
        auto packet = platform::simkernel::receiveUpcallPacket(fd);
        auto self = weak.lock();
        const uint32_t pid = kernel ? 0 : uint32_t(peer.pid);
        std::optional<QRVUpcallRequestMessage> request;
        if (packet.ok())
            request = received(std::move(*packet), pid, peer.uid, peer.gid);
        if (!request) {
            if (self)
                self->cancel();
            return;
        }
        QRVUpcallReplyMessage reply;
        demux_server(*request, &reply);
        // A message of no server of ours gets no reply: the sender sees the port close.
        if (reply.header.empty() ||
            !platform::simkernel::sendUpcallPacket(fd, reply.header, reply.outOfLine).ok()) {
            if (self)
                self->cancel();
        }
    });
    source->setCancelHandler([fd] { ::close(fd); });
    source->resume();
}

bool listenOn(bool kernel, std::string* why, QRVUpcallStartStep* failedStep) {
    auto listening = platform::simkernel::listenUpcallPort(kQRVUpcallPortName, kernel);
    if (!listening.ok()) {
        *why = listening.error().description();
        *failedStep = QRVUpcallStartStep::CheckIn;
        return false;
    }
    const int fd = listening->duplicate();
    auto source = ReadSource::create(fd, platform::dispatch::mainQueue());
    if (!source) {
        ::close(fd);
        *why = "cannot watch the upcall port";
        *failedStep = QRVUpcallStartStep::Source;
        return false;
    }
    source->setEventHandler([fd, kernel] {
        const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            serveConnection(connection, kernel);
    });
    source->setCancelHandler([fd] { ::close(fd); });
    source->resume();
    return true;
}

} // namespace

bool QRVUpcallServer::start(std::string* why, QRVUpcallStartStep* failedStep) {
    return listenOn(true, why, failedStep) && listenOn(false, why, failedStep);
}

} // namespace crated
