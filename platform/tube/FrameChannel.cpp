#include "platform/tube/FrameChannel.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Reactor.h"
#include "platform/tube/CountSetting.h"
#include "platform/tube/HeapRelease.h"
#include "platform/tube/RequestGate.h"
#include "platform/tube/TubeError.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

namespace platform::tube {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
// Then let the reactor serve other descriptors; it fires again while data remains.
constexpr size_t kReadBudget = 256 * 1024;
// Room for one frame's descriptors: a sender that passes more in one go is cut off
// (MSG_CTRUNC) and its connection closed.
constexpr size_t kControlBytes =
    CMSG_SPACE(sizeof(int) * wire::kMaxFds) + CMSG_SPACE(sizeof(ucred));
// A channel whose outgoing buffer grew past this hands the memory back when it goes: glibc
// keeps freed heap otherwise, and a burst would cost the process for good.
constexpr size_t kTrimBytes = 1u << 20;
// A synchronous read that begins this soon after the previous one ended is taken for one of
// a series: the socket is left unarmed after it, for the next to read. So is a request that
// comes this soon after a server's side last found its socket empty: the thread that
// answered it waits that long for the next.
constexpr std::chrono::milliseconds kSyncSeriesGap{1};
// A peer in a series mostly sends its next request a few microseconds after it read the
// answer: looking for it that long costs the server less than being put to sleep and woken,
// which is most of a round trip's time.
constexpr std::chrono::microseconds kSeriesLook{20};
// A peer that was slower than that this many times in a row is not looked for.
constexpr int kSlowRequestsBeforeNoLook = 4;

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

// Where the time-outs of every channel's outgoing buffer run, and reading resumes.
const std::shared_ptr<dispatch::Queue>& channelQueue() {
    static auto* queue =
        new std::shared_ptr<dispatch::Queue>(dispatch::Queue::serial("com.velbin.tube.writer"));
    return *queue;
}

} // namespace

std::optional<size_t> FrameChannel::Limits::parseSetting(const char* text) {
    return countSetting(text);
}

FrameChannel::Limits FrameChannel::Limits::fromEnvironment() {
    static const Limits limits = [] {
        auto setting = [](const char* name, size_t fallback) {
            return parseSetting(std::getenv(name)).value_or(fallback);
        };
        Limits l;
        l.maxRequestsInFlight = setting("VELBIN_TUBE_REQUESTS_IN_FLIGHT", kMaxRequestsInFlight);
        l.holdBytes = setting("VELBIN_TUBE_HOLD_BYTES", kHoldBytes);
        l.maxUnsentBytes = setting("VELBIN_TUBE_MAX_UNSENT_BYTES", kMaxUnsentBytes);
        l.stallTimeout = std::chrono::seconds(
            setting("VELBIN_TUBE_STALL_SECONDS", size_t(kStallTimeout.count())));
        return l;
    }();
    return limits;
}

Result<std::shared_ptr<FrameChannel>> FrameChannel::open(FileDescriptor socket, Callbacks callbacks,
                                                         Limits limits) {
    HeapRelease::returnLargeBlocks();
    std::shared_ptr<FrameChannel> channel(
        new FrameChannel(std::move(socket), std::move(callbacks), limits));
    std::weak_ptr<FrameChannel> weak = channel;
    auto cut = [weak](Cut why) {
        if (auto self = weak.lock()) {
            self->cut_ = why;
            self->close();
        }
    };
    channel->stall_ = std::make_unique<FrameStallTimer>([cut](FrameStallTimer::Reason why) {
        cut(why == FrameStallTimer::Reason::TooSlow ? Cut::TooSlow : Cut::StoppedArriving);
    });
    channel->reader_.setUser(limits.peerUser);
    channel->reader_.setGivenUp([cut] { cut(Cut::GaveUpRoom); });
    // A server's side waits for a series' next request (see waitForNext); its blocking reads
    // (its own synchronous calls) read again when the same bound passes.
    if (limits.holdReading) {
        timeval bound{0, suseconds_t(std::chrono::microseconds(kSyncSeriesGap).count())};
        channel->canWait_ =
            ::setsockopt(channel->fd(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) == 0;
    }
    std::lock_guard<std::mutex> lock(channel->watchMutex_);
    channel->registration_ = dispatch::Reactor::shared().add(channel->fd(), EPOLLIN | EPOLLONESHOT,
                                                             [weak](uint32_t events) {
                                                                 if (auto self = weak.lock())
                                                                     self->serve(events);
                                                             });
    if (channel->registration_ == 0)
        return posixError(errno, "cannot watch socket");
    return channel;
}

// The socket closes after this, so the reactor never sees its number reused while watched.
FrameChannel::~FrameChannel() {
    unwatch();
    if (peakUnsent_ >= kTrimBytes) {
        outgoing_.clear();
        ::malloc_trim(0);
    }
}

void FrameChannel::unwatch() {
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (registration_ == 0)
        return;
    dispatch::Reactor::shared().remove(fd(), registration_);
    registration_ = 0;
}

// ---- writing ---------------------------------------------------------------------------

// A socket left unarmed for the next synchronous call is armed by a send that does not wait
// (its answer is the reactor's to read).
Status FrameChannel::send(const wire::EncodedFrame& frame) {
    std::shared_ptr<FrameChannel> dropped; // let go of outside the lock
    Status result;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (shut_)
            return posixError(EPIPE, "send");
        size_t offset = 0;
        bool whole = false;
        if (outgoing_.empty()) {
            result = writeLocked(frame.bytes, offset, frame.fds.data(), frame.fds.size());
            whole = result.ok() && offset == frame.bytes.size();
            if (whole && !armOwed_)
                return result;
            lastProgress_ = Clock::now();
        }
        if (!whole && !result.ok()) {
            dropped = std::move(linger_);
        } else if (!whole) {
            result = enqueueLocked(frame, offset);
            if (!result.ok()) {
                failWriteLocked(std::nullopt);
                dropped = std::move(linger_);
            } else if (unsent_ > limits_.maxUnsentBytes) {
                Error why = tubeError(TubeErrorCode::ConnectionInvalid,
                                      "the peer left more than " +
                                          std::to_string(limits_.maxUnsentBytes) + " bytes unread");
                failWriteLocked(why);
                dropped = std::move(linger_);
                result = why;
            }
        }
    }
    // For the bytes to wait for, for the reader to see the close, or for the answer.
    rearm();
    return result;
}

// With writeMutex_ held: as much of the bytes from offset on as the socket takes now (the
// descriptors with the first). A failed write shuts the socket.
Status FrameChannel::writeLocked(const Data& bytes, size_t& offset, const int* fds,
                                 size_t fdCount) {
    alignas(cmsghdr) unsigned char control[kControlBytes];
    while (offset < bytes.size()) {
        iovec iov{const_cast<uint8_t*>(bytes.data()) + offset, bytes.size() - offset};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        if (offset == 0 && fdCount > 0) {
            size_t length = sizeof(int) * fdCount;
            std::memset(control, 0, sizeof(control));
            msg.msg_control = control;
            msg.msg_controllen = CMSG_SPACE(length);
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = SOL_SOCKET;
            c->cmsg_type = SCM_RIGHTS;
            c->cmsg_len = CMSG_LEN(length);
            std::memcpy(CMSG_DATA(c), fds, length);
        }
        ssize_t n = ::sendmsg(fd(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {};
        if (n < 0) {
            int err = errno;
            failWriteLocked(std::nullopt);
            return posixError(err, "send");
        }
        offset += size_t(n);
    }
    return {};
}

// The descriptors belong to the frame's values, which the caller may close once send()
// returns: a frame that waits holds copies.
Status FrameChannel::enqueueLocked(const wire::EncodedFrame& frame, size_t offset) {
    Outgoing out;
    if (offset == 0)
        for (int f : frame.fds) {
            int copy = ::fcntl(f, F_DUPFD_CLOEXEC, 0);
            if (copy < 0)
                return posixError(errno, "cannot keep a descriptor to send");
            out.fds.emplace_back(copy);
        }
    out.bytes.assign(frame.bytes.begin() + ptrdiff_t(offset), frame.bytes.end());
    unsent_ += out.bytes.size();
    peakUnsent_ = std::max(peakUnsent_, size_t(unsent_));
    outgoing_.push_back(std::move(out));
    if (!stallCheckScheduled_)
        scheduleStallCheckLocked(limits_.stallTimeout);
    return {};
}

// Nothing more goes out; with a reason, the reader reports it when it finishes.
void FrameChannel::failWriteLocked(std::optional<Error> why) {
    if (why && !failure_) {
        failure_ = std::move(why);
        gaveUp_ = true;
    }
    outgoing_.clear();
    unsent_ = 0;
    shut_ = true;
    ::shutdown(fd(), SHUT_RDWR);
}

void FrameChannel::close() {
    std::shared_ptr<FrameChannel> dropped;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        dropped = closeLocked();
    }
    rearm();
}

// The read side shuts at once (the reader comes to the end after what had already arrived);
// the write side once the outgoing buffer is empty, the channel kept alive until then. What
// it returns is let go of outside the lock.
std::shared_ptr<FrameChannel> FrameChannel::closeLocked() {
    if (shut_)
        return nullptr;
    shut_ = true;
    std::shared_ptr<FrameChannel> self = outgoing_.empty() ? nullptr : weak_from_this().lock();
    if (!self) {
        outgoing_.clear();
        unsent_ = 0;
        ::shutdown(fd(), SHUT_RDWR);
        return std::move(linger_);
    }
    ::shutdown(fd(), SHUT_RD);
    linger_ = std::move(self);
    return nullptr;
}

// On a reactor thread, when the socket is writable (or failed).
void FrameChannel::flush() {
    std::shared_ptr<FrameChannel> dropped;
    std::lock_guard<std::mutex> lock(writeMutex_);
    bool progressed = false;
    while (!outgoing_.empty()) {
        Outgoing& out = outgoing_.front();
        size_t before = out.offset;
        std::vector<int> fds;
        if (out.offset == 0)
            for (const auto& f : out.fds)
                fds.push_back(f.get());
        Status written = writeLocked(out.bytes, out.offset, fds.data(), fds.size());
        if (!written.ok()) {
            dropped = std::move(linger_);
            return;
        }
        progressed = progressed || out.offset > before;
        unsent_ -= out.offset - before;
        if (out.offset < out.bytes.size())
            break;
        outgoing_.pop_front();
    }
    if (progressed)
        lastProgress_ = Clock::now();
    if (outgoing_.empty() && shut_ && linger_) {
        ::shutdown(fd(), SHUT_WR);
        dropped = std::move(linger_);
    }
}

void FrameChannel::scheduleStallCheckLocked(Clock::Duration after) {
    stallCheckScheduled_ = true;
    std::weak_ptr<FrameChannel> weak = weak_from_this();
    channelQueue()->after(after, [weak] {
        if (auto self = weak.lock())
            self->checkStall();
    });
}

// Progress moves the deadline; a check that finds it moved waits for the new one.
void FrameChannel::checkStall() {
    std::shared_ptr<FrameChannel> dropped;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        stallCheckScheduled_ = false;
        if (outgoing_.empty())
            return;
        Clock::TimePoint due = lastProgress_ + Clock::scaled(limits_.stallTimeout);
        Clock::TimePoint now = Clock::now();
        if (now < due) {
            scheduleStallCheckLocked(
                std::chrono::duration_cast<Clock::Duration>((due - now) / Clock::scale()));
            return;
        }
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits_.stallTimeout);
        failWriteLocked(
            tubeError(TubeErrorCode::ConnectionInvalid,
                      "the peer read nothing for " + std::to_string(seconds.count()) + " s"));
        dropped = std::move(linger_);
    }
    rearm();
}

// ---- limits on reading -----------------------------------------------------------------

std::shared_ptr<void> FrameChannel::beginRequest() {
    ++inFlight_;
    std::weak_ptr<FrameChannel> weak = weak_from_this();
    return std::shared_ptr<void>(nullptr, [weak](void*) {
        if (auto self = weak.lock())
            self->endRequest();
    });
}

// The step below the bound lets reading go on: frames already read are handed on from the
// channels' own serial queue (the socket may have nothing more to wake the reactor with, and
// the answering thread may hold locks that handing on needs), the rest through the reactor.
// One queue drains the resumptions of every channel in turn, each a short read.
void FrameChannel::endRequest() {
    if (inFlight_-- != limits_.maxRequestsInFlight || !limits_.holdReading)
        return;
    if (!framesLeft_) {
        rearm();
        return;
    }
    std::weak_ptr<FrameChannel> weak = weak_from_this();
    channelQueue()->async([weak] {
        if (auto self = weak.lock())
            self->readAvailable();
    });
}

// Closed too: a peer that has gone is served no faster than one that waits.
bool FrameChannel::holding() const {
    return limits_.holdReading &&
           (inFlight_ >= limits_.maxRequestsInFlight || unsent_ > limits_.holdBytes || gated_);
}

// With the reading lock held, before the next frame is handed on: true when it has to wait
// for the process's room (only a frame that is whole waits; bytes still coming do not).
bool FrameChannel::waitForRequestRoom() {
    if (!limits_.holdReading || !reader_.frameReady() || !RequestGate::shared().full())
        return false;
    if (gated_.exchange(true))
        return true;
    std::weak_ptr<FrameChannel> weak = weak_from_this();
    if (RequestGate::shared().waitForRoom([weak] {
            auto self = weak.lock();
            return self && self->roomForRequests();
        }))
        return true;
    gated_ = false;
    return false;
}

// Our turn: read on from the channels' queue, as after the step below a bound (endRequest).
bool FrameChannel::roomForRequests() {
    if (finished_)
        return false;
    gated_ = false;
    std::weak_ptr<FrameChannel> weak = weak_from_this();
    channelQueue()->async([weak] {
        if (auto self = weak.lock())
            self->readAvailable();
    });
    return true;
}

// ---- the reactor -----------------------------------------------------------------------

// One-shot, armed again by whoever read last once it lets go of the reading lock: one event
// wakes one reactor thread, and none while a caller of readWhile() reads. Armed for what is
// wanted now: reading unless someone reads or a limit holds it, writing while bytes wait.
// With neither, it is left unarmed (a hang-up would be reported again and again), unless
// `evenIfIdle` (a reader taking over must take the reading from the reactor).
void FrameChannel::rearm(bool evenIfIdle) {
    uint32_t events = EPOLLONESHOT;
    if (!reading_ && !finished_ && !holding()) {
        events |= EPOLLIN;
        armOwed_ = false;
    }
    if (unsent_ > 0)
        events |= EPOLLOUT;
    std::lock_guard<std::mutex> lock(watchMutex_);
    if (registration_ != 0 && (evenIfIdle || events != EPOLLONESHOT))
        dispatch::Reactor::shared().rearm(fd(), registration_, events);
}

void FrameChannel::serve(uint32_t events) {
    if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))
        flush();
    if ((events & ~uint32_t(EPOLLOUT)) || framesLeft_)
        readAvailable();
    else
        rearm();
}

// ---- reading ---------------------------------------------------------------------------

// Whoever holds the reading lock arms the reactor again after letting go of it (the event
// that found the lock taken was spent), never while holding it: an event it fired then would
// find the lock taken, and be lost. Frames left in the reader at a limit that has gone since
// are taken here too. Once finished, nothing is watched and arming does nothing.
void FrameChannel::readAvailable(bool waitFirst) {
    do {
        std::unique_lock<std::mutex> lock(readMutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        reading_ = true;
        finishIfGivenUp();
        bool more =
            !finished_ && (!framesLeft_ || deliverFrames(partialSender_, lastSender_, true));
        if (more && waitFirst && !holding())
            more = waitForNext();
        waitFirst = false;
        size_t budget = kReadBudget;
        while (more && !holding() && budget >= kReadChunk && receiveOnce(MSG_DONTWAIT, true))
            budget -= kReadChunk;
        reading_ = false;
    } while (framesLeft_ && !finished_ && !holding());
    rearmOrReadAgain();
}

// On a reactor thread that runs the handlers of what it read, the socket stays unarmed
// until they return (or run long) and the thread reads again: the peer's next frames, sent
// on seeing the answers, then wake no other thread.
void FrameChannel::rearmOrReadAgain() {
    if (!reading_ && !finished_ && !holding() && unsent_ == 0) {
        std::weak_ptr<dispatch::Reactor::Deferred> deferred = weak_from_this();
        if (dispatch::Reactor::deferRearm(std::move(deferred)))
            return;
    }
    rearm();
}

// After the handlers of what it read ran on this reactor thread: a peer whose requests follow
// the answers closely is waited for here, so that its next request wakes this thread through
// the socket itself, as a thread of its own would be woken, rather than through epoll once
// the socket is armed again.
void FrameChannel::resume() {
    const bool wait =
        canWait_ && inSeries_ && unsent_ == 0 && dispatch::Reactor::beginWaiting();
    readAvailable(wait);
    if (wait)
        dispatch::Reactor::endWaiting();
}

// With the reading lock held: reads that look for the peer's next request for kSeriesLook,
// then a wait until the peer writes or kSyncSeriesGap passes. A request they bring is one of
// a series; a time-out ends the series. The wait is a poll for input, not a blocking read: a
// thread asleep in a read is woken each time the peer takes in what this side sent (the
// socket has room again), and the peer reads our answers just before it sends its next
// request, so it paid for waking this thread for nothing once or twice a round trip.
// A peer whose last few requests all came later than the look (one that relays each answer
// further before it asks again) is not looked for: the look would only burn its time in vain.
// One late request does not stop the look: on a busy machine a quick peer is now and then
// late.
bool FrameChannel::waitForNext() {
    quietSince_ = std::chrono::steady_clock::now();
    waitingForNext_ = true;
    inSeries_ = false; // until a read brings something
    const bool look = slowRequests_ < kSlowRequestsBeforeNoLook;
    const auto lookUntil = quietSince_ + (look ? kSeriesLook : std::chrono::microseconds(0));
    bool more = false;
    bool caught = false;
    do {
        more = receiveOnce(MSG_DONTWAIT, true);
        caught = inSeries_ || finished_;
    } while (!caught && std::chrono::steady_clock::now() < lookUntil);
    if (caught) {
        slowRequests_ = 0;
    } else if (awaitInput(kSyncSeriesGap)) {
        more = receiveOnce(MSG_DONTWAIT, true);
        const bool quick = std::chrono::steady_clock::now() < quietSince_ + kSeriesLook;
        slowRequests_ = quick ? 0 : std::min(slowRequests_ + 1, kSlowRequestsBeforeNoLook);
    }
    waitingForNext_ = false;
    return more;
}

// False once `bound` passed with nothing to read; an interrupted wait has the caller look.
bool FrameChannel::awaitInput(std::chrono::milliseconds bound) const {
    pollfd p{fd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, int(bound.count()));
    return ready > 0 || (ready < 0 && errno == EINTR);
}

// What a server's side read tells of the peer's pace: bytes that came while a thread waited
// for them, or soon after the socket was last found empty, are one of a series. The server's
// own synchronous calls tell nothing.
void FrameChannel::noteArrival(int flags, bool gotBytes) {
    if (!canWait_)
        return;
    if (waitingForNext_)
        inSeries_ = gotBytes;
    else if ((flags & MSG_DONTWAIT) == 0)
        return;
    else if (gotBytes)
        inSeries_ = std::chrono::steady_clock::now() - quietSince_ < kSyncSeriesGap;
    else
        quietSince_ = std::chrono::steady_clock::now();
}

// Listed by armSoon(), which may come late or twice: arming what is armed or read just now
// costs nothing but the call.
void FrameChannel::arm() {
    armListed_ = false;
    rearm();
}

// True when the socket was left unarmed for this reader (see leaveUnarmed): there is
// nothing to disarm.
bool FrameChannel::takeOwedArm() {
    return armOwed_.exchange(false) && !dispatch::Reactor::inForkedChild();
}

// After a synchronous read, with the reading lock still held: true when the socket stays
// unarmed. One of a series leaves it so for the next, and has the reactor arm it should none
// come, unless anything else is awaited (`idle` false): that answer is the reactor's to read
// at once. The arm is owed before `idle` is asked, so that a request sent just after the
// question arms the socket itself (see send()). Any other read is armed by the caller once
// the lock is let go.
bool FrameChannel::leaveUnarmed(bool inSeries, const std::function<bool()>& idle) {
    lastSyncEnd_ = std::chrono::steady_clock::now();
    if (!inSeries || limits_.holdReading || finished_ || unsent_ > 0 ||
        dispatch::Reactor::inForkedChild())
        return false;
    armOwed_ = true;
    if (!idle()) {
        armOwed_ = false;
        return false;
    }
    if (!armListed_.exchange(true))
        dispatch::Reactor::shared().armSoon(weak_from_this());
    return true;
}

bool FrameChannel::readWhile(const std::function<bool()>& waiting) {
    {
        std::unique_lock<std::mutex> lock(readMutex_, std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        if (!finished_ && waiting()) {
            reading_ = true;
            if (!takeOwedArm())
                rearm(true);
            while (!finished_ && waiting())
                readOnce();
            reading_ = false;
        }
    }
    rearm();
    return true;
}

// The reading lock is taken, and the reactor disarmed, before the frame goes out: otherwise a
// quick answer could wake the reactor first, which would then hand it to this thread. The
// send does not block: what the socket does not take the reactor writes meanwhile.
Status FrameChannel::sendThenReadWhile(const wire::EncodedFrame& frame,
                                       const std::function<bool()>& waiting,
                                       const std::function<bool()>& idle) {
    std::unique_lock<std::mutex> read(readMutex_, std::try_to_lock);
    if (!read.owns_lock()) {
        Status sent = send(frame);
        readWhile(waiting);
        return sent;
    }
    reading_ = true;
    const bool inSeries = std::chrono::steady_clock::now() - lastSyncEnd_ < kSyncSeriesGap;
    if (!takeOwedArm())
        rearm(true);
    Status sent = send(frame);
    // A failed send shut the socket: the read ends at once with the close.
    while (!finished_ && waiting())
        readOnce();
    reading_ = false;
    const bool unarmed = leaveUnarmed(inSeries, idle);
    read.unlock();
    if (!unarmed)
        rearm();
    return sent;
}

// Once a limit has given up on the peer, what it sent since is not read: its connection is
// over. (Closed otherwise, the channel reads on to the end: a reply or a refusal may wait.)
void FrameChannel::finishIfGivenUp() {
    if (gaveUp_)
        finish(std::nullopt);
}

// For a caller that waits: frames left in the reader first, else one blocking read.
void FrameChannel::readOnce() {
    finishIfGivenUp();
    if (finished_)
        return;
    if (framesLeft_)
        deliverFrames(partialSender_, lastSender_, false);
    else
        receiveOnce(0, false);
}

// One recvmsg and the frames it completes; false when there is nothing more for now. A short
// read usually drained the socket: leave the rest to the next event rather than pay for a
// recvmsg that finds nothing.
bool FrameChannel::receiveOnce(int flags, bool heedLimits) {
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
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            noteArrival(flags, false);
            return false;
        }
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
    if (n == 0 && cut_ != Cut::None) {
        finish(tubeError(TubeErrorCode::MalformedFrame, cutReason(cut_)));
        return false;
    }
    if (n == 0) {
        Status end = reader_.finish();
        finish(end.ok() ? std::nullopt : std::optional<Error>(end.error()));
        return false;
    }
    noteArrival(flags, true);
    int32_t sender = senderOf(msg);
    // A frame begun by another writer's bytes has no single sender.
    int32_t first = reader_.bufferedBytes() > 0 && partialSender_ != sender ? -1 : sender;
    lastSender_ = sender;
    reader_.feed({chunk.data(), size_t(n)}, std::move(fds));
    return deliverFrames(first, sender, heedLimits) && size_t(n) == chunk.size();
}

// Hands on the complete frames the reader holds: `first` wrote the one at its head, `sender`
// the bytes after it. False when it stopped before the reader ran dry (finished, or at a
// limit, with frames maybe left for later: a pause of ours, not a frame that stopped coming).
bool FrameChannel::deliverFrames(int32_t first, int32_t sender, bool heedLimits) {
    bool ended = false; // a frame ended: what is unfinished now is another's
    while (true) {
        if (heedLimits && (holding() || waitForRequestRoom())) {
            partialSender_ = first;
            framesLeft_ = reader_.bufferedBytes() > 0;
            if (stall_)
                stall_->bytesArrived(0);
            return false;
        }
        auto frame = reader_.next();
        if (!frame.ok()) {
            finish(frame.error());
            return false;
        }
        if (!*frame) {
            partialSender_ = reader_.bufferedBytes() > 0 ? first : 0;
            framesLeft_ = false;
            if (stall_)
                stall_->bytesArrived(reader_.bufferedBytes(), ended);
            return true;
        }
        ended = true;
        (*frame)->sender = first;
        first = sender;
        callbacks_.frame(std::move(**frame));
        if (finished_)
            return false;
    }
}

const char* FrameChannel::cutReason(int why) {
    switch (why) {
    case StoppedArriving:
        return "an unfinished frame stopped arriving";
    case TooSlow:
        return "an unfinished frame came too slowly";
    default:
        return "an unfinished frame gave its room in the budget to a later one";
    }
}

// What waits to go out keeps the registration until it has gone.
void FrameChannel::finish(std::optional<Error> why) {
    if (finished_)
        return;
    finished_ = true;
    framesLeft_ = false;
    // A turn this channel was given, or waits for, goes to the next.
    gated_ = false;
    if (limits_.holdReading)
        RequestGate::shared().passOn();
    close();
    bool lingering;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (failure_)
            why = failure_;
        lingering = linger_ != nullptr;
    }
    if (!lingering)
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
