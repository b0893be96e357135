/*
 * Moves framed messages between one non-blocking socket and the daemon. Bytes read go into
 * reader_, which hands back whole dictionaries; encoded frames gather in out_, where outOffset_
 * marks how much the socket has taken. A false result means the session is over.
 */
#include "platform/svcmgr/daemon/Session.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::svcmgr {

// owner_ is built from label_, since the parameter has been moved from by then; this relies on
// label_ being declared before owner_. An empty label with pid 412 gives "pid:412".
Session::Session(FileDescriptor fd, uint64_t id, pid_t pid, std::string label)
    : fd_(std::move(fd)), id_(id), pid_(pid), label_(std::move(label)),
      owner_(label_.empty() ? "pid:" + std::to_string(pid) : label_) {}

// What came before a hang-up is still handled: a tool may send and close at once.
bool Session::receive(std::vector<Dictionary>& messages) {
    uint8_t buffer[16384];
    bool open = true;
    while (open) {
        ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            open = false;
            break;
        }
        reader_.append({buffer, size_t(n)});
    }
    for (;;) {
        auto message = reader_.next();
        // A failed result is broken framing; a successful but empty one means no further message
        // for now.
        if (!message)
            return false;
        if (!*message)
            return open;
        messages.push_back(std::move(**message));
    }
}

bool Session::send(const Dictionary& message) {
    auto frame = encodeMessage(message);
    if (!frame)
        return true; // nothing of ours to send; the session itself is fine
    // Only unsent bytes count: with 8,388,000 pending, a 1,000-byte frame passes the 8,388,608
    // limit and is refused.
    if (out_.size() - outOffset_ + frame->size() > kMaxBacklogBytes)
        return false;
    out_.insert(out_.end(), frame->begin(), frame->end());
    return flush();
}

bool Session::flush() {
    while (outOffset_ < out_.size()) {
        ssize_t n = ::send(fd_.get(), out_.data() + outOffset_, out_.size() - outOffset_,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        // A full socket is no failure: the rest stays queued and wantsWrite() remains true.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0)
            return false;
        outOffset_ += size_t(n);
    }
    out_.clear();
    outOffset_ = 0;
    return true;
}

} // namespace platform::svcmgr
