// How a server connection judges each frame by the image of the process that sent it.
//
// The peer's identity is read at accept for the image its pid runs then, and the audit token
// holds that image's version (see Peer). Two things can make that the wrong image:
// - it exec'd after accept: every frame is checked against simkernel's table (one read of
//   shared memory), and a frame that arrives once the version has moved on closes the
//   connection unserved;
// - it connected, wrote, and exec'd before accept (the listener cannot tell when a queued
//   connection was made): the listener then asks for a challenge. The server sends a nonce
//   with SO_PASSCRED on, holds what the peer sent, and waits for the nonce back, written by
//   the peer's pid (the kernel says who wrote which bytes and a process cannot claim another
//   pid without CAP_SYS_ADMIN) while its image version is still the one read at accept. Only
//   the image that made the connection answers on it: tube answers on its own connections,
//   and a program that inherited a socket does not speak for it. Answered, the held frames go
//   on with the identity; not answered in time, or answered by anyone else, they go on as
//   from a process without a verified identity or persona.
// A signature speaks only for a process that runs nothing else (see codesign::ProcessCode): a
// signed peer is judged again at every frame, and a frame from one that is now traced or has
// mapped other code closes the connection unserved.
#include "platform/tube/Connection.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/log/Logger.h"
#include "platform/tube/FrameChannel.h"
#include "platform/tube/Peer.h"
#include "platform/tube/TubeError.h"

#include <cerrno>
#include <chrono>
#include <sys/random.h>
#include <sys/socket.h>

namespace platform::tube {

namespace {

const log::Logger& logger() {
    static const log::Logger* l = new log::Logger("com.velbin.tube", "connection");
    return *l;
}

// A bound in real time: the peer's answer takes the time the machine takes, whatever the
// clock's scale, and a loaded machine must not turn an honest peer into an anonymous one.
constexpr auto kChallengeTimeout = std::chrono::seconds(10);

Clock::Duration challengeDelay() {
    return std::chrono::duration_cast<Clock::Duration>(kChallengeTimeout / Clock::scale());
}
// What a peer may send before it has shown itself.
constexpr size_t kMaxHeldFrames = 256;
constexpr const char* kNonceKey = "nonce";

uint64_t randomNonce() {
    uint64_t nonce = 0;
    while (nonce == 0)
        if (::getrandom(&nonce, sizeof nonce, 0) != ssize_t(sizeof nonce))
            nonce = 0;
    return nonce;
}

Error invalidBecause(const std::string& why) {
    return connectionInvalidError(
        std::make_shared<const Error>(tubeError(TubeErrorCode::ConnectionInvalid, why)));
}

uint64_t nonceOf(const wire::Frame& frame) {
    const Value* nonce = frame.body.isDictionary() ? frame.body.find(kNonceKey) : nullptr;
    return nonce && nonce->isUInt() ? nonce->asUInt() : 0;
}

} // namespace

Status Connection::challengeLocked() {
    int on = 1;
    if (::setsockopt(channel_->fd(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) < 0)
        return Error::posix(errno, "SO_PASSCRED");
    challenge_ = randomNonce();
    auto frame = wire::encodeFrame({wire::Kind::Challenge, wire::kFinal, 0, nextId_++, 0},
                                   Value(Dictionary{{kNonceKey, Value(challenge_)}}));
    if (!frame.ok())
        return frame.error();
    PLATFORM_TRY(channel_->send(*frame));
    std::weak_ptr<Connection> weak = weak_from_this();
    uint64_t generation = generation_;
    dispatch::globalQueue()->after(challengeDelay(), [weak, generation] {
        if (auto self = weak.lock())
            self->endChallenge(generation, false);
    });
    return {};
}

void Connection::whenShown(std::function<void()> ready) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (challenge_ != 0) {
            whenShown_ = std::move(ready);
            return;
        }
    }
    ready();
}

bool Connection::admitFrame(uint64_t generation, wire::Frame& frame) {
    using wire::Kind;
    if (!serverSide_) {
        if (frame.header.kind != Kind::Challenge)
            return true;
        answerChallenge(frame);
        return false;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (generation != generation_ || state_ != State::Connected)
        return false;
    if (challenge_ != 0) {
        if (frame.header.kind == Kind::Proof) {
            bool shown = nonceOf(frame) == challenge_ && frame.sender == peer_->pid() &&
                         !peer_->imageChanged();
            lock.unlock();
            endChallenge(generation, shown);
            return false;
        }
        if (held_.size() >= kMaxHeldFrames) {
            becomeInvalidLocked(invalidBecause("too much sent before showing itself"));
            return false;
        }
        held_.push_back(std::move(frame));
        return false;
    }
    if (frame.header.kind == Kind::Proof)
        return false;
    if (peer_ && peer_->imageChanged()) {
        logger().error("closing connection %{public}s with pid %d: it runs another image now",
                       serviceName_, int(peer_->pid()));
        becomeInvalidLocked(invalidBecause("the peer runs another image"));
        return false;
    }
    if (peer_ && peer_->runsForeignCode()) {
        logger().error("closing connection %{public}s with pid %d: it runs code its signature "
                       "does not cover",
                       serviceName_, int(peer_->pid()));
        becomeInvalidLocked(invalidBecause("the peer runs code its signature does not cover"));
        return false;
    }
    return true;
}

// The held frames go on in order on the reading thread when the answer came; a time-out runs
// elsewhere, and the peer, which has not answered, may then see its later frames overtake.
void Connection::endChallenge(uint64_t generation, bool shown) {
    std::vector<wire::Frame> held;
    std::function<void()> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (generation != generation_ || challenge_ == 0)
            return;
        challenge_ = 0;
        held.swap(held_);
        ready = std::move(whenShown_);
        if (!shown && peer_) {
            logger().error("pid %d did not show that it made its connection to %{public}s; "
                           "served without an identity",
                           int(peer_->pid()), serviceName_);
            peer_ = peer_->withoutIdentity();
        }
    }
    if (ready)
        ready();
    for (auto& frame : held)
        frameArrived(generation, std::move(frame));
}

void Connection::answerChallenge(const wire::Frame& frame) {
    std::shared_ptr<FrameChannel> channel;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        channel = channel_;
    }
    auto proof = wire::encodeFrame({wire::Kind::Proof, wire::kFinal, 0, nextId_++, 0},
                                   Value(Dictionary{{kNonceKey, Value(nonceOf(frame))}}));
    if (channel && proof.ok())
        (void)channel->send(*proof);
}

} // namespace platform::tube
