// The conduit's frame reader over arbitrary bytes from the phone: every frame read is a
// property-list object or data within its cap, and the stream ends in one of the reader's
// errors, never a crash or an allocation of what a header merely announces.
#include "appinstall/FRYErrors.h"
#include "appinstall/FRYSocket.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

using appinstall::FRYSocket;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    int buffer = int(size) + 4096;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    ::close(fds[1]);
    auto socket = FRYSocket::initWithSocket(fds[0], [](const auto&, const auto&) {});
    for (;;) {
        platform::Error error;
        auto object = socket->readDataOrDictionaryWithError(&error);
        if (!object) {
            int64_t code = error.code();
            if (error.domain() != FRYErrorDomain || (code != 4 && code != 14 && code != 15))
                std::abort();
            break;
        }
        if (object->isData() && object->asData().size() > appinstall::kFRYMaxDataFrameLength)
            std::abort();
    }
    socket->invalidate();
    return 0;
}
