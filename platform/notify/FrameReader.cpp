#include "platform/notify/FrameReader.h"

#include "platform/foundation/PropertyList.h"

#include <algorithm>

namespace platform::notify {

enum FrameErrorCode { kFrameTooLong = 1, kFrameNotPropertyList = 2, kFrameNotDictionary = 3 };

// Messages are flat and small; a deep or huge tree is an attack, not a notification.
static constexpr PropertyListLimits kFrameLimits{.maxDepth = 32, .maxObjects = 1u << 16};

static Error frameError(int code, const std::string& what) {
    return Error::withDescription(kNotifyFrameErrorDomain, code, what);
}

Result<Data> encodeFrame(const Dictionary& message) {
    auto body = writeBinaryPropertyList(Value(message));
    if (!body.ok())
        return body.error();
    size_t n = body->size();
    if (n > kMaxFrameBodyBytes)
        return frameError(kFrameTooLong, "message of " + std::to_string(n) + " bytes");
    Data out(kFrameHeaderBytes + n);
    for (size_t i = 0; i < kFrameHeaderBytes; ++i)
        out[i] = uint8_t(n >> (8 * (kFrameHeaderBytes - 1 - i)));
    std::copy(body->begin(), body->end(), out.begin() + long(kFrameHeaderBytes));
    return out;
}

void FrameReader::append(std::span<const uint8_t> bytes) {
    // Drop what was consumed before growing, so a long-lived stream does not keep it all.
    if (offset_ > 0 && offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ > 4096 && offset_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + long(offset_));
        offset_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

Result<std::optional<Dictionary>> FrameReader::next() {
    if (buffered() < kFrameHeaderBytes)
        return std::optional<Dictionary>();
    const uint8_t* p = buffer_.data() + offset_;
    size_t n = size_t(p[0]) << 24 | size_t(p[1]) << 16 | size_t(p[2]) << 8 | size_t(p[3]);
    if (n == 0 || n > kMaxFrameBodyBytes)
        return frameError(kFrameTooLong, "frame length " + std::to_string(n));
    if (buffered() < kFrameHeaderBytes + n)
        return std::optional<Dictionary>();
    auto value = readBinaryPropertyList({p + kFrameHeaderBytes, n}, kFrameLimits);
    offset_ += kFrameHeaderBytes + n;
    if (!value.ok())
        return frameError(kFrameNotPropertyList, value.error().localizedDescription());
    if (!value->isDictionary())
        return frameError(kFrameNotDictionary, "frame is no dictionary");
    return std::optional<Dictionary>(std::move(value->asDictionary()));
}

} // namespace platform::notify
