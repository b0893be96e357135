#include "platform/tube/FrameChannel.h"

#include "platform/dispatch/Reactor.h"
#include "platform/tube/HeapRelease.h"
#include "platform/tube/TubeError.h"

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>

namespace platform::tube {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Then let the reactor serve other descriptors; it fires again while data remains.
constexpr size_t kReadBudget = 256 * 1024;
// One-shot, armed again by whoever read last once it lets go of the reading lock: one event
// wakes one reactor thread, and none while a caller of readWhile() reads.
constexpr uint32_t kEvents = EPOLLIN | EPOLLONESHOT;
// Armed for nothing but a hang-up, reported once.
constexpr uint32_t kDisarmed = EPOLLONESHOT;
// Room for one frame's descriptors: a sender that passes more in one go is cut off
// (MSG_CTRUNC) and its connection closed.
constexpr size_t kControlBytes =
    CMSG_SPACE(sizeof(int) * wire::kMaxFds) + CMSG_SPACE(sizeof(ucred));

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

// The writer of the bytes read, when SO_PASSCRED is on; the kernel never hands over bytes of
// two writers in one read.
int32_t senderOf(msghdr& msg) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS)
            continue;
        ucred cred;
        std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
        return cred.pid;
    }
    return 0;
}

} // namespace

Result<std::shared_ptr<FrameChannel>> FrameChannel::open(FileDescriptor socket,
                                                         Callbacks callbacks) {
    HeapRelease::returnLargeBlocks();
    std::shared_ptr<FrameChannel> channel(
        new FrameChannel(std::move(socket), std::move(callbacks)));
    std::weak_ptr<FrameChannel> weak = channel;
    channel->stall_ = std::make_unique<FrameStallTimer>([weak] {
        if (auto self = weak.lock()) {
            self->stalled_ = true;
            self->close();
        }
    });
    std::lock_guard<std::mutex> lock(channel->watchMutex_);
    channel->registration_ =
        dispatch::Reactor::shared().add(channel->fd(), kEvents, [weak](uint32_t) {
            if (auto self = weak.lock())
                self->readAvailable();
        });
    if (channel->registration_ == 0)
        return posixError(errno, "cannot watch socket");
    return channel;
}

// The socket closes after this, so the reactor never sees its number reused while watched.
FrameChannel::~FrameChannel() {
    unwatch();
}

void FrameChannel::unwatch() {
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (registration_ == 0)
        return;
    dispatch::Reactor::shared().remove(fd(), registration_);
    registration_ = 0;
}

Status FrameChannel::send(const wire::EncodedFrame& frame) {
    std::lock_guard<std::mutex> lock(writeMutex_);
    size_t offset = 0;
    return sendLocked(frame, offset, 0);
}

// With writeMutex_ held: the bytes from offset on (the descriptors with the first); with
// MSG_DONTWAIT it stops, successfully, where the peer's buffer is full.
Status FrameChannel::sendLocked(const wire::EncodedFrame& frame, size_t& offset, int flags) {
    if (shut_)
        return posixError(EPIPE, "send");
    alignas(cmsghdr) unsigned char control[kControlBytes];
    while (offset < frame.bytes.size()) {
        iovec iov{const_cast<uint8_t*>(frame.bytes.data()) + offset, frame.bytes.size() - offset};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (offset == 0 && !frame.fds.empty()) {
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
        ssize_t n = ::sendmsg(fd(), &msg, MSG_NOSIGNAL | flags);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (flags & MSG_DONTWAIT) && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {};
        if (n < 0) {
            int err = errno;
            close();
            return posixError(err, "send");
        }
        offset += size_t(n);
    }
    return {};
}

// The reading lock is taken, and the reactor disarmed, before the frame goes out: otherwise a
// quick answer could wake the reactor first, which would then hand it to this thread. Only a
// send that cannot block is made under the reading lock (a peer that waits for us to read
// before it reads would never let it finish); one that would lets go of it and blocks, and
// the reading is left to whoever has the lock then.
Status FrameChannel::sendThenReadWhile(const wire::EncodedFrame& frame,
                                       const std::function<bool()>& waiting) {
    std::unique_lock<std::mutex> read(readMutex_, std::try_to_lock);
    if (!read.owns_lock()) {
        Status sent = send(frame);
        readWhile(waiting);
        return sent;
    }
    watch(kDisarmed);
    Status sent;
    {
        std::lock_guard<std::mutex> write(writeMutex_);
        size_t offset = 0;
        sent = sendLocked(frame, offset, MSG_DONTWAIT);
        if (sent.ok() && offset < frame.bytes.size()) {
            read.unlock();
            watch(kEvents);
            sent = sendLocked(frame, offset, 0);
        }
    }
    if (!read.owns_lock()) {
        readWhile(waiting);
        return sent;
    }
    // A failed send shut the socket: the read ends at once with the close.
    while (!finished_ && waiting())
        receiveOnce(0);
    read.unlock();
    watch(kEvents);
    return sent;
}

void FrameChannel::close() {
    shut_ = true;
    ::shutdown(fd(), SHUT_RDWR);
}

// Disarmed, the reactor reports the socket at most once more (a hang-up), so it does not wake
// while a caller reads; armed again, it fires at once for what that caller left.
void FrameChannel::watch(uint32_t events) {
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (registration_ != 0)
        dispatch::Reactor::shared().rearm(fd(), registration_, events);
}

// Whoever holds the reading lock arms the reactor again after letting go of it (the event
// that found the lock taken was spent), never while holding it: an event it fired then would
// find the lock taken, and be lost. Once finished, nothing is watched and arming does nothing.
void FrameChannel::readAvailable() {
    {
        std::unique_lock<std::mutex> lock(readMutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        size_t budget = kReadBudget;
        while (!finished_ && budget >= kReadChunk && receiveOnce(MSG_DONTWAIT))
            budget -= kReadChunk;
    }
    watch(kEvents);
}

bool FrameChannel::readWhile(const std::function<bool()>& waiting) {
    {
        std::unique_lock<std::mutex> lock(readMutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        if (!finished_ && waiting()) {
            watch(kDisarmed);
            while (!finished_ && waiting())
                receiveOnce(0);
        }
    }
    watch(kEvents);
    return true;
}

// One recvmsg and the frames it completes; false when there is nothing more for now. A short
// read usually drained the socket: leave the rest to the next event rather than pay for a
// recvmsg that finds nothing.
bool FrameChannel::receiveOnce(int flags) {
    // One chunk a reading thread, not one a connection: the bytes go into the reader at once.
    thread_local std::vector<uint8_t> chunk(kReadChunk);
    alignas(cmsghdr) unsigned char control[kControlBytes];
    iovec iov{chunk.data(), chunk.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t n = ::recvmsg(fd(), &msg, flags | MSG_CMSG_CLOEXEC);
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
    // The room for credentials would let a few more descriptors in: count them too.
    if ((msg.msg_flags & MSG_CTRUNC) || fds.size() > wire::kMaxFds) {
        finish(tubeError(TubeErrorCode::MalformedFrame,
                         "more than " + std::to_string(wire::kMaxFds) + " descriptors at once"));
        return false;
    }
    if (n == 0 && stalled_) {
        finish(tubeError(TubeErrorCode::MalformedFrame, "an unfinished frame stopped arriving"));
        return false;
    }
    if (n == 0) {
        Status end = reader_.finish();
        finish(end.ok() ? std::nullopt : std::optional<Error>(end.error()));
        return false;
    }
    int32_t sender = senderOf(msg);
    // A frame begun by another writer's bytes has no single sender.
    int32_t first = reader_.bufferedBytes() > 0 && partialSender_ != sender ? -1 : sender;
    reader_.feed({chunk.data(), size_t(n)}, std::move(fds));
    while (true) {
        auto frame = reader_.next();
        if (!frame.ok()) {
            finish(frame.error());
            return false;
        }
        if (!*frame) {
            partialSender_ = reader_.bufferedBytes() > 0 ? first : 0;
            if (stall_)
                stall_->bytesArrived(reader_.bufferedBytes() > 0);
            return size_t(n) == chunk.size();
        }
        (*frame)->sender = first;
        first = sender;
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
    unwatch();
    // What an unfinished frame held goes now, whoever still holds the channel.
    stall_.reset();
    reader_ = FrameReader();
    auto closed = std::move(callbacks_.closed);
    callbacks_ = {};
    if (closed)
        closed(std::move(why));
}

} // namespace platform::tube
