#pragma once

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/tube/DictionaryFrameReader.h"

#include <cstddef>

namespace platform::svcmgr {

// A message on svcmgr's socket is a 4-byte big-endian body length and a binary property list
// dictionary.
inline constexpr size_t kMessageHeaderBytes = 4;
inline constexpr size_t kMaxMessageBodyBytes = 1u << 20;
inline constexpr const char* kMessageErrorDomain = "SvcmgrMessageErrorDomain";
static_assert(kMessageHeaderBytes == tube::LengthPrefixedReader::kPrefixBytes);

inline constexpr tube::DictionaryFrameFormat kMessageFrames{
    kMessageErrorDomain, kMaxMessageBodyBytes, {}};

inline Result<Data> encodeMessage(const Dictionary& message) {
    return tube::encodeDictionaryFrame(kMessageFrames, message);
}

// Writes a whole message to a blocking socket; never raises SIGPIPE.
inline Status writeMessage(int fd, const Dictionary& message) {
    return tube::sendDictionaryFrame(fd, kMessageFrames, message);
}

// Cuts a byte stream into messages. After an error the stream cannot be trusted again: the
// caller closes the connection.
class MessageReader : public tube::DictionaryFrameReader {
public:
    MessageReader() : DictionaryFrameReader(kMessageFrames) {}
};

} // namespace platform::svcmgr
