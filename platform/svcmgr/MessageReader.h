#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

#include <cstddef>
#include <optional>
#include <span>

namespace platform::svcmgr {

// A message on svcmgr's socket is a 4-byte big-endian body length and a binary property list
// dictionary.
inline constexpr size_t kMessageHeaderBytes = 4;
inline constexpr size_t kMaxMessageBodyBytes = 1u << 20;
inline constexpr const char* kMessageErrorDomain = "SvcmgrMessageErrorDomain";

Result<Data> encodeMessage(const Dictionary& message);

// Writes a whole message to a blocking socket; never raises SIGPIPE.
Status writeMessage(int fd, const Dictionary& message);

// Cuts a byte stream into messages. After an error the stream cannot be trusted again: the
// caller closes the connection.
class MessageReader {
public:
    void append(std::span<const uint8_t> bytes);
    // The next whole message, or nullopt while more bytes are needed.
    Result<std::optional<Dictionary>> next();

private:
    Data buffer_;
    size_t offset_ = 0;
};

} // namespace platform::svcmgr
