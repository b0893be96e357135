/*
 * Joins a TLS channel to one end of a socket pair with two detached threads that share a Pump.
 * Each holds a reference, so the channel and the relay's end stay open until the later thread
 * returns. An orderly end is passed on as a half-close and the other direction keeps flowing,
 * while a failed TLS read or write ends both.
 */
#include "platform/hop/HOPTLSRelay.h"

#include <cerrno>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace platform::hop {

namespace {

struct Pump {
    std::shared_ptr<HOPTLSChannel> channel;
    FileDescriptor plain;
    std::chrono::milliseconds stall;
};

bool writePlain(int fd, const uint8_t* bytes, size_t n) {
    for (size_t at = 0; at < n;) {
        ssize_t w = ::send(fd, bytes + at, n - at, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        at += size_t(w);
    }
    return true;
}

void toPlain(const std::shared_ptr<Pump>& pump) {
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        ssize_t n = pump->channel->read(buffer.data(), buffer.size());
        if (n <= 0 || !writePlain(pump->plain.get(), buffer.data(), size_t(n))) {
            // Shutting both ways also wakes toPeer, which may be blocked reading the pair. After
            // an orderly end (0) it must be left running.
            if (n < 0)
                ::shutdown(pump->plain.get(), SHUT_RDWR);
            break;
        }
    }
    ::shutdown(pump->plain.get(), SHUT_WR);
}

void toPeer(const std::shared_ptr<Pump>& pump) {
    std::vector<uint8_t> buffer(64 * 1024);
    for (;;) {
        ssize_t n = ::read(pump->plain.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Each chunk of up to 64 KB gets a fresh deadline, so an idle stream does not time out.
        const auto by = std::chrono::steady_clock::now() + pump->stall;
        if (!pump->channel->writeAll(std::span<const uint8_t>(buffer.data(), size_t(n)), by)) {
            // abort() wakes toPlain from its channel read.
            pump->channel->abort();
            ::shutdown(pump->plain.get(), SHUT_RDWR);
            return;
        }
    }
    pump->channel->finishWriting();
}

} // namespace

Result<FileDescriptor> HOPTLSRelay::start(std::shared_ptr<HOPTLSChannel> channel,
                                          std::chrono::milliseconds stall) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0)
        return Error::posix(errno, "socketpair");
    auto pump = std::make_shared<Pump>();
    pump->channel = std::move(channel);
    pump->plain = FileDescriptor(pair[1]);
    pump->stall = stall;
    std::thread([pump] { toPlain(pump); }).detach();
    std::thread([pump] { toPeer(pump); }).detach();
    return FileDescriptor(pair[0]);
}

} // namespace platform::hop
