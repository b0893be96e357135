#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::notify {

// A frame is a 4-byte big-endian body length and a binary property list dictionary.
inline constexpr size_t kFrameHeaderBytes = 4;
inline constexpr size_t kMaxFrameBodyBytes = 1u << 20;

inline constexpr const char* kNotifyFrameErrorDomain = "NotifyFrameErrorDomain";

Result<Data> encodeFrame(const Dictionary& message);

// Cuts a byte stream into messages. Once it reports an error the stream is beyond repair:
// the caller closes the connection.
class FrameReader {
public:
    void append(std::span<const uint8_t> bytes);
    // The next whole message; nullopt while more bytes are needed.
    Result<std::optional<Dictionary>> next();
    size_t buffered() const { return buffer_.size() - offset_; }

private:
    Data buffer_;
    size_t offset_ = 0;
};

} // namespace platform::notify
