#include "tools/mediasync/MediaSyncStreamWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace mediasync {

bool MediaSyncStreamWriter::write(int fd, std::span<const uint8_t> bytes,
                                  std::string* error) const {
    const size_t chunk = options_.chunkSize ? options_.chunkSize : bytes.size();
    size_t done = 0;
    while (done < bytes.size()) {
        if (done > 0 && options_.pause.count() > 0)
            std::this_thread::sleep_for(options_.pause);
        const size_t end = std::min(bytes.size(), done + chunk);
        while (done < end) {
            const ssize_t n = ::write(fd, bytes.data() + done, end - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                if (error)
                    *error = std::strerror(errno);
                return false;
            }
            done += size_t(n);
        }
    }
    return true;
}

} // namespace mediasync
