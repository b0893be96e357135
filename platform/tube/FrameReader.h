#pragma once

#include "platform/foundation/Result.h"
#include "platform/tube/LengthPrefixedReader.h"
#include "platform/tube/WireFormat.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace platform::tube {

// Cuts the byte stream of one connection into frames. Bytes and descriptors come in as the
// socket hands them over; a frame is complete once its length prefix and payload are in, and
// it takes its descriptors from those received so far, in order.
class FrameReader {
public:
    // Descriptors the peer may have in flight beyond those of complete frames.
    static constexpr size_t kMaxPendingFds = 4 * wire::kMaxFds;

    explicit FrameReader(PartialFrameBudget& budget = PartialFrameBudget::shared());

    void feed(std::span<const uint8_t> bytes, std::vector<FileDescriptor> fds = {});

    // The next complete frame; none while more bytes are needed. An error means the stream
    // is broken for good: the caller closes the connection.
    Result<std::optional<wire::Frame>> next();

    // The stream ended: an error when it ended inside a frame.
    Status finish() const;

    // next() has a frame (or an error) without more bytes.
    bool frameReady() const { return bytes_.hasPayload(); }
    size_t bufferedBytes() const { return bytes_.buffered(); }
    size_t bufferCapacity() const { return bytes_.capacity(); }
    // Whose share of the budget an unfinished frame takes, and what to do when it has to
    // give it up (see PartialFrameBudget::Share).
    void setUser(uid_t user) { bytes_.setUser(user); }
    void setGivenUp(std::function<void()> givenUp) { bytes_.setGivenUp(std::move(givenUp)); }

private:
    LengthPrefixedReader bytes_;
    std::deque<FileDescriptor> fds_;
};

} // namespace platform::tube
