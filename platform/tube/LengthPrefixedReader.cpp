#include "platform/tube/LengthPrefixedReader.h"

namespace platform::tube {

void LengthPrefixedReader::append(std::span<const uint8_t> bytes) {
    compact();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Consumed bytes go once they are half the buffer, so large payloads are not copied often.
void LengthPrefixedReader::compact() {
    if (start_ == 0 || start_ < buffer_.size() / 2)
        return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
    start_ = 0;
}

Result<std::optional<std::span<const uint8_t>>> LengthPrefixedReader::next() {
    using Payload = std::optional<std::span<const uint8_t>>;
    if (buffered() < kPrefixBytes)
        return Payload();
    const uint8_t* p = buffer_.data() + start_;
    const size_t length =
        (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | size_t(p[3]);
    if (length < bounds_.minBytes || length > bounds_.maxBytes)
        return outOfBounds_(length);
    if (buffered() < kPrefixBytes + length)
        return Payload();
    start_ += kPrefixBytes + length;
    return Payload(std::span<const uint8_t>(p + kPrefixBytes, length));
}

} // namespace platform::tube
