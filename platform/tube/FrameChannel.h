#pragma once

#include "platform/foundation/Result.h"
#include "platform/tube/FrameReader.h"
#include "platform/tube/FrameStallTimer.h"
#include "platform/tube/WireFormat.h"

#include <atomic>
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
// broke the wire form or the socket failed. Sending is allowed from any thread; frames never
// interleave.
class FrameChannel : public std::enable_shared_from_this<FrameChannel> {
public:
    struct Callbacks {
        std::function<void(wire::Frame)> frame;
        std::function<void(std::optional<Error>)> closed;
    };

    static Result<std::shared_ptr<FrameChannel>> open(FileDescriptor socket, Callbacks callbacks);
    ~FrameChannel();
    FrameChannel(const FrameChannel&) = delete;
    FrameChannel& operator=(const FrameChannel&) = delete;

    // Blocks while the peer's buffer is full. A failed write shuts the socket, so the reader
    // reports the close.
    Status send(const wire::EncodedFrame& frame);
    // The peer sees end of file; `closed` follows on the reading thread.
    void close();
    // Reads on the calling thread, blocking, while `waiting()` holds and the channel is open,
    // so that a caller waiting for one frame is woken by the socket itself rather than by the
    // reactor. False, having read nothing, when another thread is reading just now: that
    // thread hands the frames on instead. `waiting` is checked between reads only, so what
    // ends the wait must come in a frame or close the channel.
    bool readWhile(const std::function<bool()>& waiting);
    // send() and then readWhile(), without letting the reactor see what comes in between.
    Status sendThenReadWhile(const wire::EncodedFrame& frame,
                             const std::function<bool()>& waiting);

    int fd() const { return socket_.get(); }

private:
    FrameChannel(FileDescriptor socket, Callbacks callbacks)
        : socket_(std::move(socket)), callbacks_(std::move(callbacks)) {}

    Status sendLocked(const wire::EncodedFrame& frame, size_t& offset, int flags);
    void readAvailable();
    bool receiveOnce(int flags); // false when there is nothing more for now
    void finish(std::optional<Error> why);
    void unwatch();
    void watch(uint32_t events);

    FileDescriptor socket_;
    Callbacks callbacks_;
    // The reactor may fire, and finish(), before open() has stored the registration.
    std::mutex watchMutex_;
    uint64_t registration_ = 0;
    std::mutex writeMutex_;
    std::atomic<bool> shut_{false};
    // Held by the reading thread; what follows is touched only under it.
    std::mutex readMutex_;
    FrameReader reader_;
    std::unique_ptr<FrameStallTimer> stall_;
    std::atomic<bool> stalled_{false}; // closed because an unfinished frame stopped coming
    int32_t partialSender_ = 0; // of the bytes of an unfinished frame
    bool finished_ = false;
};

} // namespace platform::tube
