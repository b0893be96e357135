/*
 * Loops over the system calls until the whole buffer has moved, so callers get one answer for the
 * whole transfer and no count of partial progress.
 */
#include "platform/foundation/ReadWrite.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since retrying a write that makes no progress could loop
        // forever.
        if (n <= 0)
            return false;
        bytes = bytes.subspan(size_t(n));
    }
    return true;
}

bool writeAll(int fd, std::string_view text) {
    return writeAll(fd, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool readExactly(int fd, void* into, size_t size) {
    auto* at = static_cast<uint8_t*>(into);
    while (size > 0) {
        ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the input ended early; bytes already read stay in the buffer.
        if (n <= 0)
            return false;
        at += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace platform
