#include "platform/notify/HubConnection.h"

#include "platform/log/Logger.h"
#include "platform/notify/NotifyProtocol.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::notify {

static const log::Logger& hubLog() {
    static const auto* logger = new log::Logger("com.velbin.crierd", "connection");
    return *logger;
}

HubConnection::HubConnection(FileDescriptor fd, uint64_t id) : fd_(std::move(fd)), id_(id) {}

bool HubConnection::receive(std::vector<Dictionary>& messages) {
    // Frames that came before a hang-up still count: a client may post and exit at once.
    bool open = readAvailable();
    for (;;) {
        auto m = reader_.next();
        if (!m.ok()) {
            hubLog().error("client %llu sent a bad frame: %{public}@", (unsigned long long)id_,
                           m.error());
            return false;
        }
        if (!*m)
            return open;
        messages.push_back(std::move(**m));
    }
}

bool HubConnection::readAvailable() {
    uint8_t buf[16384];
    for (;;) {
        ssize_t n = ::recv(fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        reader_.append({buf, size_t(n)});
        if (size_t(n) < sizeof buf)
            return true;
    }
}

bool HubConnection::send(const Dictionary& message) {
    auto frame = encodeFrame(message);
    if (!frame.ok())
        return false;
    if (out_.size() - outOffset_ + frame->size() > protocol::kMaxClientBacklogBytes) {
        hubLog().error("client %llu stopped reading; dropping it", (unsigned long long)id_);
        return false;
    }
    if (outOffset_ == out_.size()) {
        out_.clear();
        outOffset_ = 0;
    }
    out_.insert(out_.end(), frame->begin(), frame->end());
    return flush();
}

bool HubConnection::flush() {
    while (outOffset_ < out_.size()) {
        ssize_t n = ::send(fd(), out_.data() + outOffset_, out_.size() - outOffset_,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        outOffset_ += size_t(n);
    }
    return true;
}

} // namespace platform::notify
