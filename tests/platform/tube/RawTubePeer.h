#pragma once

// A tube peer written by hand over a bare socket, for tests that must do what the library
// never does: write requests and not read the answers. It answers a server's challenge, so it
// is served as the process it is.
#include "platform/foundation/FileDescriptor.h"
#include "platform/tube/FrameReader.h"
#include "platform/tube/ServiceSocket.h"
#include "platform/tube/WireFormat.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace tubetest {

class RawTubePeer {
public:
    explicit RawTubePeer(platform::FileDescriptor socket) : socket_(std::move(socket)) {}

    static std::unique_ptr<RawTubePeer> connect(const std::string& serviceName) {
        auto socket = platform::tube::ServiceSocket::connect(serviceName);
        return socket.ok() ? std::make_unique<RawTubePeer>(std::move(*socket)) : nullptr;
    }

    int fd() const { return socket_.get(); }

    // The process at the far end, as the kernel says.
    pid_t peerPid() const {
        ucred cred{};
        socklen_t length = sizeof cred;
        return ::getsockopt(fd(), SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 ? cred.pid : 0;
    }

    // The far end closed the connection (what was sent to it may still wait unread).
    bool closedByPeer(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        pollfd p{fd(), POLLRDHUP, 0};
        return ::poll(&p, 1, int(timeout.count())) == 1 && (p.revents & (POLLRDHUP | POLLHUP));
    }

    // How much the kernel holds for this peer each way.
    void setBuffers(int send, int receive) {
        ::setsockopt(fd(), SOL_SOCKET, SO_SNDBUF, &send, sizeof send);
        ::setsockopt(fd(), SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
    }

    // Copies of `frame` for as long as the socket takes them at once, at most `limit`; the
    // count written whole.
    size_t flood(const platform::Data& frame, size_t limit) {
        size_t written = 0;
        while (written < limit &&
               ::send(fd(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
                   ssize_t(frame.size()))
            ++written;
        return written;
    }

    bool write(const platform::Data& bytes) {
        return ::send(fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // The next frame other than a challenge (answered on the way); none when nothing comes in
    // time or the stream ends.
    std::optional<platform::tube::wire::Frame>
    readFrame(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        using namespace platform::tube;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            auto next = reader_.next();
            if (!next.ok())
                return std::nullopt;
            if (*next && (*next)->header.kind == wire::Kind::Challenge) {
                answer(**next);
                continue;
            }
            if (*next)
                return std::move(**next);
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{fd(), POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0 || !receive())
                return std::nullopt;
        }
    }

    // Writes the request and waits for the frame that answers it.
    std::optional<platform::tube::wire::Frame>
    ask(const platform::tube::wire::EncodedFrame& request, uint64_t id,
        std::chrono::milliseconds timeout) {
        if (!write(request.bytes))
            return std::nullopt;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            auto frame = readFrame(left);
            if (!frame || frame->header.inReplyTo == id)
                return frame;
        }
    }

private:
    bool receive() {
        uint8_t buffer[65536];
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int) * 64)];
        iovec iov{buffer, sizeof buffer};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd(), &msg, MSG_CMSG_CLOEXEC);
        if (n <= 0)
            return false;
        std::vector<platform::FileDescriptor> fds;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
                continue;
            for (size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
                fds.emplace_back(fd);
            }
        }
        reader_.feed({buffer, size_t(n)}, std::move(fds));
        return true;
    }

    void answer(const platform::tube::wire::Frame& challenge) {
        using namespace platform::tube;
        const platform::Value* nonce = challenge.body.find("nonce");
        auto proof = wire::encodeFrame({wire::Kind::Proof, wire::kFinal, 0, 1, 0},
                                       platform::Value(platform::Dictionary{
                                           {"nonce", nonce ? *nonce : platform::Value()}}));
        if (proof.ok())
            write(proof->bytes);
    }

    platform::FileDescriptor socket_;
    platform::tube::FrameReader reader_;
};

} // namespace tubetest
