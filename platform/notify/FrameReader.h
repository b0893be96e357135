#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/tube/DictionaryFrameReader.h"

#include <cstddef>

namespace platform::notify {

// A frame is a 4-byte big-endian body length and a binary property list dictionary.
inline constexpr size_t kFrameHeaderBytes = 4;
inline constexpr size_t kMaxFrameBodyBytes = 1u << 20;
static_assert(kFrameHeaderBytes == tube::LengthPrefixedReader::kPrefixBytes);

inline constexpr const char* kNotifyFrameErrorDomain = "NotifyFrameErrorDomain";

// Messages are flat and small; a deep or huge tree is an attack, not a notification.
inline constexpr tube::DictionaryFrameFormat kNotifyFrames{
    kNotifyFrameErrorDomain, kMaxFrameBodyBytes, {.maxDepth = 32, .maxObjects = 1u << 16}};

inline Result<Data> encodeFrame(const Dictionary& message) {
    return tube::encodeDictionaryFrame(kNotifyFrames, message);
}

// Cuts a byte stream into messages. Once it reports an error the stream is beyond repair:
// the caller closes the connection.
class FrameReader : public tube::DictionaryFrameReader {
public:
    FrameReader() : DictionaryFrameReader(kNotifyFrames) {}
};

} // namespace platform::notify
