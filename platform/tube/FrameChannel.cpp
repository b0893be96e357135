#include "platform/tube/FrameChannel.h"

#include "platform/tube/TubeError.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace platform::tube {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Then let the queue's other work in; the source fires again while data remains.
constexpr size_t kReadBudget = 1024 * 1024;
// Room for one frame's descriptors: a sender that passes more in one go is cut off
// (MSG_CTRUNC) and its connection closed.
constexpr size_t kControlBytes = CMSG_SPACE(sizeof(int) * wire::kMaxFds);

Error posixError(int err, const char* what) {
    return Error::posix(err, std::string(what) + ": " + std::strerror(err));
}

std::vector<FileDescriptor> takeDescriptors(msghdr& msg) {
    std::vector<FileDescriptor> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        const unsigned char* data = CMSG_DATA(c);
        for (size_t i = 0; i < n; ++i) {
            int fd;
            std::memcpy(&fd, data + i * sizeof(int), sizeof(int));
            fds.emplace_back(fd);
        }
    }
    return fds;
}

} // namespace

Result<std::shared_ptr<FrameChannel>> FrameChannel::open(FileDescriptor socket,
                                                         std::shared_ptr<dispatch::Queue> queue,
                                                         Callbacks callbacks) {
    std::shared_ptr<FrameChannel> channel(
        new FrameChannel(std::move(socket), std::move(callbacks)));
    channel->source_ = dispatch::ReadSource::create(channel->fd(), std::move(queue));
    if (!channel->source_)
        return posixError(errno, "cannot watch socket");
    std::weak_ptr<FrameChannel> weak = channel;
    channel->source_->setEventHandler([weak] {
        if (auto self = weak.lock())
            self->readAvailable();
    });
    channel->source_->resume();
    return channel;
}

FrameChannel::~FrameChannel() {
    if (source_)
        source_->cancel();
}

Status FrameChannel::send(const wire::EncodedFrame& frame) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    if (shut_)
        return posixError(EPIPE, "send");
    size_t offset = 0;
    bool fdsSent = frame.fds.empty();
    alignas(cmsghdr) unsigned char control[kControlBytes];
    while (offset < frame.bytes.size()) {
        iovec iov{const_cast<uint8_t*>(frame.bytes.data()) + offset, frame.bytes.size() - offset};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (!fdsSent) {
            size_t bytes = sizeof(int) * frame.fds.size();
            std::memset(control, 0, sizeof(control));
            msg.msg_control = control;
            msg.msg_controllen = CMSG_SPACE(bytes);
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(bytes);
            std::memcpy(CMSG_DATA(c), frame.fds.data(), bytes);
        }
        ssize_t n = ::sendmsg(fd(), &msg, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            close();
            return posixError(err, "send");
        }
        fdsSent = true;
        offset += size_t(n);
    }
    return {};
}

void FrameChannel::close() {
    shut_ = true;
    ::shutdown(fd(), SHUT_RDWR);
}

void FrameChannel::readAvailable() {
    size_t budget = kReadBudget;
    while (!finished_ && budget >= kReadChunk) {
        if (!receiveOnce())
            return;
        budget -= kReadChunk;
    }
}

// One recvmsg and the frames it completes; false when there is nothing more for now.
bool FrameChannel::receiveOnce() {
    buffer_.resize(kReadChunk);
    alignas(cmsghdr) unsigned char control[kControlBytes];
    iovec iov{buffer_.data(), buffer_.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t n = ::recvmsg(fd(), &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    if (n < 0) {
        if (errno == EINTR)
            return true;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return false;
        finish(errno == ECONNRESET ? std::nullopt
                                   : std::optional<Error>(posixError(errno, "recv")));
        return false;
    }
    std::vector<FileDescriptor> fds = takeDescriptors(msg);
    if (msg.msg_flags & MSG_CTRUNC) {
        finish(tubeError(TubeErrorCode::MalformedFrame,
                         "more than " + std::to_string(wire::kMaxFds) + " descriptors at once"));
        return false;
    }
    if (n == 0) {
        Status end = reader_.finish();
        finish(end.ok() ? std::nullopt : std::optional<Error>(end.error()));
        return false;
    }
    reader_.feed({buffer_.data(), size_t(n)}, std::move(fds));
    while (true) {
        auto frame = reader_.next();
        if (!frame.ok()) {
            finish(frame.error());
            return false;
        }
        if (!*frame)
            return true;
        callbacks_.frame(std::move(**frame));
        if (finished_)
            return false;
    }
}

void FrameChannel::finish(std::optional<Error> why) {
    if (finished_)
        return;
    finished_ = true;
    close();
    source_->cancel();
    auto closed = std::move(callbacks_.closed);
    callbacks_ = {};
    if (closed)
        closed(std::move(why));
}

} // namespace platform::tube
