#pragma once

// What the targets that play clients of a local socket share: connecting, reading away what
// the server sent, and asking a fresh question that must be answered.
#include "platform/foundation/Value.h"
#include "platform/tube/DictionaryFrameReader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace fuzzsupport {

inline int connectClient(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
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

// Reads what the server sent this client so far, so it never holds a full socket.
inline void drain(int fd) {
    uint8_t buffer[65536];
    while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// A fresh client's frame is answered with a whole frame within 5 s: the server still serves.
// libFuzzer's timer interrupts the waits, which then go on.
inline bool answersFreshClient(const std::string& path, const platform::Data& frame,
                               platform::tube::DictionaryFrameReader reader) {
    int fd = connectClient(path);
    ssize_t sent = -1;
    while ((sent = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    bool answered = sent == ssize_t(frame.size());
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

} // namespace fuzzsupport
