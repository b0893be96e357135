#pragma once

#include "platform/foundation/Result.h"
#include "platform/tube/PartialFrameBudget.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace platform::tube {

// Cuts a byte stream into payloads, each behind a 4-byte big-endian length. A length outside
// the bounds is refused as soon as its prefix is in, so a peer cannot make the reader wait
// for (and buffer) more than the largest payload. The bytes of an unfinished payload count
// against the process's budget for them; a reader that would pass it is broken.
class LengthPrefixedReader {
public:
    static constexpr size_t kPrefixBytes = 4;

    struct Bounds {
        size_t minBytes;
        size_t maxBytes;
    };
    // The caller's error for a prefix that announces `length` outside the bounds.
    using OutOfBounds = std::function<Error(size_t length)>;

    LengthPrefixedReader(Bounds bounds, OutOfBounds outOfBounds,
                         PartialFrameBudget& budget = PartialFrameBudget::shared())
        : bounds_(bounds), outOfBounds_(std::move(outOfBounds)), share_(budget) {}

    // Room a buffer keeps between payloads; a larger one (taken for a large payload) goes
    // once that payload is consumed.
    static constexpr size_t kKeptCapacity = 128 * 1024;

    void append(std::span<const uint8_t> bytes);

    // The next whole payload, valid until the next append or next; none while more bytes are
    // needed. An error means the stream is broken for good: the caller closes the connection.
    Result<std::optional<std::span<const uint8_t>>> next();

    // A whole payload (or a prefix next() refuses) is in: next() will not ask for more bytes.
    bool hasPayload() const;

    size_t buffered() const { return buffer_.size() - start_; }
    size_t capacity() const { return buffer_.capacity(); }
    // Bytes of an unfinished payload, as counted against the budget.
    size_t partialBytes() const { return share_.held(); }
    // See PartialFrameBudget::Share.
    void setUser(uid_t user) { share_.setUser(user); }
    void setGivenUp(std::function<void()> givenUp) { share_.setGivenUp(std::move(givenUp)); }

private:
    void compact();
    size_t announcedBytes(std::span<const uint8_t> more) const;

    Bounds bounds_;
    OutOfBounds outOfBounds_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    PartialFrameBudget::Share share_;
};

} // namespace platform::tube
