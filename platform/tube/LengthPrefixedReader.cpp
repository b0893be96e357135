#include "platform/tube/LengthPrefixedReader.h"

#include "platform/tube/TubeError.h"

#include <algorithm>
#include <string>

namespace platform::tube {

static size_t lengthAt(const uint8_t* p) {
    return (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | size_t(p[3]);
}

// The bytes the unfinished payload takes with its prefix, once the prefix is in (with `more`)
// and within bounds; 0 otherwise.
size_t LengthPrefixedReader::announcedBytes(std::span<const uint8_t> more) const {
    uint8_t prefix[kPrefixBytes];
    size_t have = std::min(buffered(), kPrefixBytes);
    std::copy_n(buffer_.data() + start_, have, prefix);
    if (have + more.size() < kPrefixBytes)
        return 0;
    std::copy_n(more.data(), kPrefixBytes - have, prefix + have);
    const size_t length = lengthAt(prefix);
    if (length < bounds_.minBytes || length > bounds_.maxBytes)
        return 0;
    return kPrefixBytes + length;
}

// A large payload gets its room once, when its prefix is in, rather than by doubling (which
// copies it and can leave twice its size taken).
void LengthPrefixedReader::append(std::span<const uint8_t> bytes) {
    compact();
    const size_t needed = buffer_.size() + bytes.size();
    if (needed > buffer_.capacity())
        buffer_.reserve(std::max({needed, start_ + announcedBytes(bytes),
                                  std::min(2 * buffer_.capacity(), kKeptCapacity)}));
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Consumed bytes go once they are half the buffer, so large payloads are not copied often;
// the room a large payload took goes once what is left would fill a quarter of it.
void LengthPrefixedReader::compact() {
    if (start_ == 0)
        return;
    const size_t left = buffered();
    const bool oversized = buffer_.capacity() > kKeptCapacity && left <= buffer_.capacity() / 4;
    if (!oversized && start_ < buffer_.size() / 2)
        return;
    if (oversized)
        buffer_ = std::vector<uint8_t>(buffer_.begin() + std::ptrdiff_t(start_), buffer_.end());
    else
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
    start_ = 0;
}

bool LengthPrefixedReader::hasPayload() const {
    if (buffered() < kPrefixBytes)
        return false;
    const size_t length = lengthAt(buffer_.data() + start_);
    return length < bounds_.minBytes || length > bounds_.maxBytes ||
           buffered() >= kPrefixBytes + length;
}

// Only what is left once the whole payloads are cut counts, so a burst of small frames never
// meets the budget.
Result<std::optional<std::span<const uint8_t>>> LengthPrefixedReader::next() {
    using Payload = std::optional<std::span<const uint8_t>>;
    compact();
    if (buffered() >= kPrefixBytes) {
        const uint8_t* p = buffer_.data() + start_;
        const size_t length = lengthAt(p);
        if (length < bounds_.minBytes || length > bounds_.maxBytes)
            return outOfBounds_(length);
        if (buffered() >= kPrefixBytes + length) {
            start_ += kPrefixBytes + length;
            // The next frame's bytes are measured from now (see PartialFrameBudget).
            share_.hold(0);
            return Payload(std::span<const uint8_t>(p + kPrefixBytes, length));
        }
    }
    if (!share_.hold(buffered()))
        return tubeError(TubeErrorCode::MalformedFrame, "unfinished frames past the budget of " +
                                                            std::to_string(share_.limit()) +
                                                            " bytes (or the peer's share)");
    return Payload();
}

} // namespace platform::tube
