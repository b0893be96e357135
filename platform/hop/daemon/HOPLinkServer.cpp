#include "platform/hop/daemon/HOPLinkServer.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/log/Logger.h"
#include "platform/tube/LengthPrefixedReader.h"
#include "platform/tube/UnixSocket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace hopd {

using platform::Data;
using platform::Error;
using platform::FileDescriptor;
using platform::Status;
using platform::hop::HOPLinkFrame;

static const platform::log::Logger& linkLog() {
    static const auto* logger = new platform::log::Logger("com.velbin.hopd", "link");
    return *logger;
}

HOPLinkServer::HOPLinkServer(Handlers handlers, platform::hop::HOPIdentity identity)
    : handlers_(std::move(handlers)), identity_(std::move(identity)) {}

Status HOPLinkServer::listenAt(const std::string& devicePath) {
    auto socket = platform::tube::UnixSocket::listen(platform::DevicePath(devicePath), 16, 0600);
    if (!socket.ok())
        return socket.error();
    listening_ = std::move(*socket);
    return {};
}

Status HOPLinkServer::listenTcp(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Error::posix(errno, "socket");
    FileDescriptor owned(fd);
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
        return Error::posix(errno, "bind");
    if (::listen(fd, 16) < 0)
        return Error::posix(errno, "listen");
    listening_ = std::move(owned);
    return {};
}

void HOPLinkServer::start() {
    std::thread([this] { acceptLoop(); }).detach();
}

void HOPLinkServer::acceptLoop() {
    for (;;) {
        int fd = ::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            linkLog().error("accept on the link failed: %d", errno);
            return;
        }
        FileDescriptor socket(fd);
        auto phone = std::make_shared<Phone>();
        uint64_t id;
        {
            std::lock_guard lock(mutex_);
            if (phones_.size() >= platform::hop::kHOPMaxLinkConnections) {
                linkLog().error("too many connections on the link; one more is refused");
                continue;
            }
            id = nextId_++;
            phones_[id] = phone;
        }
        std::thread([this, id, phone, s = std::move(socket)]() mutable {
            serve(id, phone, std::move(s));
        }).detach();
    }
}

static Error frameOutOfBounds(size_t length) {
    return Error::withDescription("com.velbin.hopwire.frame", 2,
                                  "a frame of " + std::to_string(length) + " bytes");
}

// The link's guard times, scaled like every other delay but never below two real seconds:
// they only fend off idle or stuck peers, and a loaded machine can take longer than a scaled
// tenth of a second to schedule a phone that is neither.
static std::chrono::milliseconds guardTime(double seconds) {
    auto scaled = std::chrono::duration_cast<std::chrono::milliseconds>(
        platform::Clock::scaled(std::chrono::duration_cast<platform::Clock::Duration>(
            std::chrono::duration<double>(seconds))));
    return std::max(scaled, std::chrono::milliseconds(2000));
}

static std::chrono::steady_clock::time_point guardDeadline(double seconds) {
    return std::chrono::steady_clock::now() + guardTime(seconds);
}

static constexpr size_t kDrainBytes = 4096;
static uint8_t* buffer() {
    thread_local uint8_t bytes[kDrainBytes];
    return bytes;
}

// The handshake and the phone's first frame must come within the first-frame time: until
// then the connection holds one of the few places on the link.
void HOPLinkServer::serve(uint64_t id, std::shared_ptr<Phone> phone, FileDescriptor socket) {
    const auto helloBy = guardDeadline(platform::hop::kHOPFirstFrameSeconds);
    auto channel = platform::hop::HOPTLSChannel::accept(std::move(socket), identity_, helloBy);
    if (!channel.ok()) {
        if (std::chrono::steady_clock::now() >= helloBy)
            linkLog().error("phone %llu said nothing in time; its connection is closed",
                            (unsigned long long)id);
        else
            linkLog().error("phone %llu: %{public}@; its connection is closed",
                            (unsigned long long)id, channel.error());
        forget(id);
        return;
    }
    std::shared_ptr<platform::hop::HOPTLSChannel> shared = std::move(*channel);
    {
        std::lock_guard lock(phone->writing);
        phone->channel = shared;
    }
    Admission admission = handlers_.admit(id, shared->serverName(), shared->peerFingerprint());
    if (!admission.serve) {
        refuse(id, admission.code, admission.why);
        // What the phone said meanwhile is read away, so that closing does not reset the
        // connection under the refusal before the phone has read it.
        const auto by = guardDeadline(0);
        while (shared->read(buffer(), kDrainBytes, by) > 0) {
        }
        shared->abort();
        forget(id);
        return;
    }
    readLoop(id, phone);
}

void HOPLinkServer::forget(uint64_t id) {
    std::lock_guard lock(mutex_);
    phones_.erase(id);
}

// The link's own connection, not a stream's: what it buffers toward the phone is what a
// message waits behind while a file streams.
static void holdLittleAhead(int socket) {
    const int bytes = platform::hop::kHOPLinkSendBufferBytes;
    ::setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

// Reads frames until the phone goes or sends one that does not decode.
void HOPLinkServer::readLoop(uint64_t id, const std::shared_ptr<Phone>& phone) {
    platform::tube::LengthPrefixedReader reader({1, platform::hop::maxLinkFrameBytes()},
                                                frameOutOfBounds);
    std::vector<uint8_t> buffer(64 * 1024);
    const auto helloBy = guardDeadline(platform::hop::kHOPFirstFrameSeconds);
    auto& channel = *phone->channel;
    bool broken = false, greeted = false;
    while (!broken) {
        ssize_t n = channel.read(buffer.data(), buffer.size(),
                                 greeted ? std::nullopt : std::optional(helloBy));
        if (n < 0 && !greeted && std::chrono::steady_clock::now() >= helloBy) {
            linkLog().error("phone %llu said nothing in time; its connection is closed",
                            (unsigned long long)id);
            break;
        }
        if (n <= 0) {
            if (reader.buffered() > 0)
                linkLog().error("phone %llu closed the link inside a frame (truncated)",
                                (unsigned long long)id);
            break;
        }
        reader.append(std::span<const uint8_t>(buffer.data(), size_t(n)));
        for (;;) {
            auto next = reader.next();
            if (!next.ok()) {
                linkLog().error("bad frame from phone %llu: %{public}@", (unsigned long long)id,
                                next.error());
                broken = true;
                break;
            }
            if (!*next)
                break;
            auto frame = platform::hop::decodeLinkFrame(**next);
            if (!frame.ok()) {
                linkLog().error("bad frame from phone %llu: %{public}@", (unsigned long long)id,
                                frame.error());
                broken = true;
                break;
            }
            if (frame->kind == platform::hop::HOPFrameKind::Attach) {
                // The stream's bytes wait for hopd's ack, so none may have come yet.
                if (reader.buffered() > 0) {
                    linkLog().error("phone %llu streamed before its stream was attached",
                                    (unsigned long long)id);
                    broken = true;
                    break;
                }
                forget(id);
                handlers_.attached(id, std::move(*frame), phone->channel);
                return;
            }
            if (!greeted)
                holdLittleAhead(channel.fd());
            greeted = true;
            handlers_.frame(id, std::move(*frame));
        }
    }
    channel.abort();
    forget(id);
    handlers_.closed(id);
}

std::shared_ptr<HOPLinkServer::Phone> HOPLinkServer::find(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = phones_.find(id);
    return it == phones_.end() ? nullptr : it->second;
}

// The whole frame must be taken within the stall time: a phone that reads a byte now and
// then must not hold the router, and every client behind it, for longer than that.
bool HOPLinkServer::send(uint64_t id, std::span<const uint8_t> frame) {
    auto phone = find(id);
    if (!phone)
        return false;
    std::lock_guard lock(phone->writing);
    if (!phone->channel)
        return false;
    const auto by = guardDeadline(platform::hop::kHOPLinkStallSeconds);
    if (phone->channel->writeAll(frame, by))
        return true;
    if (std::chrono::steady_clock::now() >= by)
        linkLog().error(
            "phone %llu stopped reading, or reads too slowly: a frame of %zu bytes was not "
            "taken in time; its connection is closed",
            (unsigned long long)id, frame.size());
    phone->channel->abort();
    return false;
}

// The refusal, then the end of what hopd writes; the phone closes once it has read it.
void HOPLinkServer::refuse(uint64_t id, int64_t code, const std::string& why) {
    linkLog().error("phone %llu refused: %{public}s", (unsigned long long)id, why);
    auto refused = platform::hop::encodeLinkFrame(
        platform::hop::HOPFrameKind::Refused,
        platform::Dictionary{{platform::hop::frame::kErrorCode, code},
                             {platform::hop::frame::kWhy, why}});
    if (!refused.ok() || !send(id, *refused))
        return close(id);
    auto phone = find(id);
    if (!phone)
        return;
    std::lock_guard lock(phone->writing);
    phone->channel->finishWriting();
    ::shutdown(phone->channel->fd(), SHUT_WR);
}

void HOPLinkServer::close(uint64_t id) {
    auto phone = find(id);
    if (!phone)
        return;
    std::lock_guard lock(phone->writing);
    if (phone->channel)
        phone->channel->abort();
}

} // namespace hopd
