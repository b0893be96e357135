#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Reactor.h"
#include "platform/foundation/Result.h"
#include "platform/tube/FrameReader.h"
#include "platform/tube/FrameStallTimer.h"
#include "platform/tube/WireFormat.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::tube {

// One connected stream socket carrying frames. Reading runs on a reactor thread, one event
// at a time, which saves a thread hop per frame, or on a caller of readWhile(), never on two
// threads at once: `frame` gets each frame there, in order, and must only hand it on (post
// it, signal a waiter), never block. `closed` runs once after the last frame, on the thread
// that read it: with no error at end of file or after close(), with the reason when the peer
// broke the wire form, the socket failed or the peer stopped reading (see Limits). Sending is
// allowed from any thread, never blocks, and frames never interleave.
//
// Writing: a frame goes straight to the socket while nothing waits before it; what the
// socket does not take waits in the channel's outgoing buffer, and the reactor writes it
// when the socket is writable.
class FrameChannel : public std::enable_shared_from_this<FrameChannel>,
                     public dispatch::Reactor::Deferred {
public:
    struct Callbacks {
        std::function<void(wire::Frame)> frame;
        std::function<void(std::optional<Error>)> closed;
    };

    // What one peer may cost. A peer that reads nothing costs its own connection only.
    struct Limits {
        // Requests read and not yet answered (beginRequest() tokens alive).
        static constexpr size_t kMaxRequestsInFlight = 64;
        // Unsent bytes past which a peer's requests are no longer read.
        static constexpr size_t kHoldBytes = 256 * 1024;
        // Unsent bytes past which the connection is closed: room for the largest frame beside
        // what a held peer's requests in flight may still answer.
        static constexpr size_t kMaxUnsentBytes = 32u << 20;
        // Unsent bytes no write has taken for this long close the connection too.
        static constexpr std::chrono::seconds kStallTimeout{30};

        // Reading stops while the requests in flight or the unsent bytes are at their bound,
        // or while the process runs as many requests as it takes at once (RequestGate), until
        // this channel's turn (a server's side: what it reads makes it write). A client reads
        // on regardless: what it reads are mostly answers.
        bool holdReading = false;
        size_t maxRequestsInFlight = kMaxRequestsInFlight;
        size_t holdBytes = kHoldBytes;
        size_t maxUnsentBytes = kMaxUnsentBytes;
        Clock::Duration stallTimeout = kStallTimeout; // scaled like every wait
        // Whose share of the budget for unfinished frames the peer's take (see
        // PartialFrameBudget).
        uid_t peerUser = PartialFrameBudget::kNoUser;

        // The defaults, each replaced by its setting when that holds a positive whole number:
        // VELBIN_TUBE_REQUESTS_IN_FLIGHT, VELBIN_TUBE_HOLD_BYTES, VELBIN_TUBE_MAX_UNSENT_BYTES,
        // VELBIN_TUBE_STALL_SECONDS. Read once.
        static Limits fromEnvironment();
        static std::optional<size_t> parseSetting(const char* text);
    };

    static Result<std::shared_ptr<FrameChannel>> open(FileDescriptor socket, Callbacks callbacks,
                                                      Limits limits);
    static Result<std::shared_ptr<FrameChannel>> open(FileDescriptor socket, Callbacks callbacks) {
        return open(std::move(socket), std::move(callbacks), Limits());
    }
    ~FrameChannel();
    FrameChannel(const FrameChannel&) = delete;
    FrameChannel& operator=(const FrameChannel&) = delete;

    // Never blocks. The descriptors are duplicated when the frame has to wait. A failed write
    // shuts the socket, so the reader reports the close.
    Status send(const wire::EncodedFrame& frame);
    // The peer sees end of file once what is unsent has gone (or the limits give up on it);
    // `closed` follows on the reading thread.
    void close();
    // Reads on the calling thread, blocking, while `waiting()` holds and the channel is open,
    // so that a caller waiting for one frame is woken by the socket itself rather than by the
    // reactor. False, having read nothing, when another thread is reading just now: that
    // thread hands the frames on instead. `waiting` is checked between reads only, so what
    // ends the wait must come in a frame or close the channel. It reads past the limits: the
    // caller waits for what comes.
    bool readWhile(const std::function<bool()>& waiting);
    // send() and then readWhile(), without letting the reactor see what comes in between.
    // When such calls follow each other closely, the socket is left to the next one rather
    // than armed after each, as long as `idle` says nothing else awaits an answer; the
    // reactor arms it once they stop (an unasked frame then waits that long).
    Status sendThenReadWhile(const wire::EncodedFrame& frame,
                             const std::function<bool()>& waiting,
                             const std::function<bool()>& idle);

    // One request in flight until the token goes, on any thread.
    std::shared_ptr<void> beginRequest();

    int fd() const { return socket_.get(); }
    size_t unsentBytes() const { return unsent_; }

private:
    // A frame, or what is left of it, waiting to go out.
    struct Outgoing {
        Data bytes;
        size_t offset = 0;
        std::vector<FileDescriptor> fds; // sent with the first byte
    };

    FrameChannel(FileDescriptor socket, Callbacks callbacks, Limits limits)
        : socket_(std::move(socket)), callbacks_(std::move(callbacks)), limits_(limits) {}

    Status writeLocked(const Data& bytes, size_t& offset, const int* fds, size_t fdCount);
    Status enqueueLocked(const wire::EncodedFrame& frame, size_t offset);
    void failWriteLocked(std::optional<Error> why);
    std::shared_ptr<FrameChannel> closeLocked();
    void flush();
    void scheduleStallCheckLocked(Clock::Duration after);
    void checkStall();
    void endRequest();
    bool holding() const;
    bool waitForRequestRoom();
    bool roomForRequests();

    void serve(uint32_t events);
    void readAvailable(bool waitFirst = false);
    bool waitForNext();
    bool awaitInput(std::chrono::milliseconds bound) const;
    void noteArrival(int flags, bool gotBytes);
    void finishIfGivenUp();
    void readOnce();
    bool receiveOnce(int flags, bool heedLimits); // false when there is nothing more for now
    bool deliverFrames(int32_t first, int32_t sender, bool heedLimits);
    void finish(std::optional<Error> why);
    void unwatch();
    void rearm(bool evenIfIdle = false);
    void rearmOrReadAgain();
    // The reactor's deferred arming: read again once the handlers ran, or arm.
    void resume() override;
    void arm() override;
    bool takeOwedArm();
    bool leaveUnarmed(bool inSeries, const std::function<bool()>& idle);

    FileDescriptor socket_;
    Callbacks callbacks_;
    const Limits limits_;
    // The reactor may fire, and finish(), before open() has stored the registration.
    std::mutex watchMutex_;
    uint64_t registration_ = 0;
    // Someone holds the reading lock: the reactor is not asked to read meanwhile.
    std::atomic<bool> reading_{false};
    std::atomic<size_t> inFlight_{0};
    // A request is ready and waits for the process's room to take it (RequestGate).
    std::atomic<bool> gated_{false};
    // Complete frames may wait in the reader: reading stopped at a limit inside a chunk.
    std::atomic<bool> framesLeft_{false};
    // Left unarmed after a synchronous read, with the reactor to arm it soon: a caller that
    // sends and waits again meanwhile needs neither to disarm it nor to arm it after.
    std::atomic<bool> armOwed_{false};
    std::atomic<bool> armListed_{false}; // with the reactor's armSoon()

    std::mutex writeMutex_;
    std::atomic<bool> shut_{false};
    std::atomic<size_t> unsent_{0};
    std::deque<Outgoing> outgoing_;
    Clock::TimePoint lastProgress_;
    bool stallCheckScheduled_ = false;
    size_t peakUnsent_ = 0;
    std::optional<Error> failure_; // why the limits closed the connection
    std::atomic<bool> gaveUp_{false};
    // Keeps a closed channel alive while what was sent before close() goes out.
    std::shared_ptr<FrameChannel> linger_;

    // Held by the reading thread; what follows is touched only under it.
    std::mutex readMutex_;
    FrameReader reader_;
    std::unique_ptr<FrameStallTimer> stall_;
    // Why an unfinished frame closed the channel, if one did.
    enum Cut : int { None, StoppedArriving, TooSlow, GaveUpRoom };
    static const char* cutReason(int why);
    std::atomic<int> cut_{None};
    int32_t partialSender_ = 0; // of the bytes of an unfinished frame
    int32_t lastSender_ = 0;    // of the bytes read last
    // When the last synchronous read ended: one that begins soon after is one of a series.
    std::chrono::steady_clock::time_point lastSyncEnd_;
    // A server's side: its socket has a receive time-out, so a reactor thread may block
    // reading it; when the socket was last found empty (or such a read began), and whether
    // what came last was one of a series (see resume()).
    bool canWait_ = false;
    bool waitingForNext_ = false;
    std::chrono::steady_clock::time_point quietSince_;
    std::atomic<bool> inSeries_{false};
    // How many of the peer's requests in a row came later than kSeriesLook after the answer.
    int slowRequests_ = 0;
    std::atomic<bool> finished_{false};
};

} // namespace platform::tube
