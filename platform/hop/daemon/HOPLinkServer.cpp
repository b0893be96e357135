#include "platform/hop/daemon/HOPLinkServer.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/DevicePath.h"
#include "platform/hop/HOPConstants.h"
#include "platform/log/Logger.h"
#include "platform/tube/LengthPrefixedReader.h"
#include "platform/tube/UnixSocket.h"

#include <arpa/inet.h>
#include <algorithm>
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

HOPLinkServer::HOPLinkServer(Handlers handlers) : handlers_(std::move(handlers)) {}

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
        auto phone = std::make_shared<Phone>();
        phone->socket = FileDescriptor(fd);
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
        std::thread([this, id, phone] { readLoop(id, phone); }).detach();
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

// Until a connection's first frame is in, it may take only so long: it holds one of the few
// places on the link.
static bool firstFrameInTime(int fd, platform::Clock::TimePoint deadline, uint64_t id) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - platform::Clock::now());
        pollfd p{fd, POLLIN, 0};
        int ready = left.count() > 0 ? ::poll(&p, 1, int(left.count())) : 0;
        if (ready > 0)
            return true;
        if (ready < 0 && errno == EINTR)
            continue;
        linkLog().error("phone %llu said nothing in time; its connection is closed",
                        (unsigned long long)id);
        return false;
    }
}

// Reads frames until the phone goes or sends one that does not decode.
void HOPLinkServer::readLoop(uint64_t id, std::shared_ptr<Phone> phone) {
    platform::tube::LengthPrefixedReader reader({1, platform::hop::maxLinkFrameBytes()},
                                                frameOutOfBounds);
    std::vector<uint8_t> buffer(64 * 1024);
    const auto helloBy = platform::Clock::now() + guardTime(platform::hop::kHOPFirstFrameSeconds);
    bool broken = false, greeted = false;
    while (!broken) {
        if (!greeted && !firstFrameInTime(phone->socket.get(), helloBy, id))
            break;
        ssize_t n = ::read(phone->socket.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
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
                {
                    std::lock_guard lock(mutex_);
                    phones_.erase(id);
                }
                handlers_.attached(id, std::move(*frame), phone->socket);
                return;
            }
            greeted = true;
            handlers_.frame(id, std::move(*frame));
        }
    }
    ::shutdown(phone->socket.get(), SHUT_RDWR);
    {
        std::lock_guard lock(mutex_);
        phones_.erase(id);
    }
    handlers_.closed(id);
}

std::shared_ptr<HOPLinkServer::Phone> HOPLinkServer::find(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = phones_.find(id);
    return it == phones_.end() ? nullptr : it->second;
}

// Writes all of it, waiting while the phone's socket is full; a phone that takes nothing for
// the stall time-out has stopped reading, and its connection is closed.
static bool writeWithin(int fd, const Data& bytes, uint64_t id) {
    const auto stall = guardTime(platform::hop::kHOPLinkStallSeconds);
    for (size_t at = 0; at < bytes.size();) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            at += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        pollfd p{fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, int(std::max<int64_t>(1, stall.count())));
        if (ready == 0) {
            linkLog().error("phone %llu stopped reading; its connection is closed",
                            (unsigned long long)id);
            ::shutdown(fd, SHUT_RDWR);
            return false;
        }
        if (ready < 0 && errno != EINTR)
            return false;
    }
    return true;
}

bool HOPLinkServer::send(uint64_t id, const Data& frame) {
    auto phone = find(id);
    if (!phone)
        return false;
    std::lock_guard lock(phone->writing);
    return writeWithin(phone->socket.get(), frame, id);
}

void HOPLinkServer::close(uint64_t id) {
    if (auto phone = find(id))
        ::shutdown(phone->socket.get(), SHUT_RDWR);
}

} // namespace hopd
