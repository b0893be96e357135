#pragma once

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"
#include "platform/tube/LengthPrefixedReader.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::tube {

// The frames of a socket that carries plain dictionaries (the notification hub's, the service
// manager's): a 4-byte big-endian body length and a binary property list dictionary. Each
// socket has its own bound, error domain and parsing limits.
struct DictionaryFrameFormat {
    const char* errorDomain;
    size_t maxBodyBytes;
    PropertyListLimits limits;
};

enum class DictionaryFrameErrorCode : int64_t {
    TooLong = 1,
    NotPropertyList = 2,
    NotDictionary = 3
};

Result<Data> encodeDictionaryFrame(const DictionaryFrameFormat& format, const Dictionary& message);

// Encodes and writes a whole frame to a blocking socket; never raises SIGPIPE.
Status sendDictionaryFrame(int fd, const DictionaryFrameFormat& format, const Dictionary& message);

// Cuts a byte stream into dictionaries. After an error the stream cannot be trusted again: the
// caller closes the connection.
class DictionaryFrameReader {
public:
    // The format is a constant that outlives the reader.
    explicit DictionaryFrameReader(const DictionaryFrameFormat& format);

    void append(std::span<const uint8_t> bytes) { bytes_.append(bytes); }
    // The next whole message; none while more bytes are needed.
    Result<std::optional<Dictionary>> next();
    size_t buffered() const { return bytes_.buffered(); }

private:
    const DictionaryFrameFormat* format_;
    LengthPrefixedReader bytes_;
};

} // namespace platform::tube
