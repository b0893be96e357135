/*
 * Turns dictionaries into length-prefixed binary property list frames and back. Sending encodes
 * the whole frame before writing, so an encoding failure leaves the socket untouched. On the
 * receiving side, appended bytes are cut at frame boundaries by the length-prefixed reader, and
 * next() parses each body under the format's limits.
 */
#include "platform/tube/DictionaryFrameReader.h"

#include "platform/tube/UnixSocket.h"

#include <string>

namespace platform::tube {

static Error frameError(const DictionaryFrameFormat& format, DictionaryFrameErrorCode code,
                        const std::string& what) {
    return Error::withDescription(format.errorDomain, int64_t(code), what);
}

Result<Data> encodeDictionaryFrame(const DictionaryFrameFormat& format, const Dictionary& message) {
    auto body = writeBinaryPropertyList(Value(message));
    if (!body.ok())
        return body.error();
    const size_t n = body->size();
    // The same bound the reader applies, so an oversized message fails here before anything is
    // sent.
    if (n > format.maxBodyBytes)
        return frameError(format, DictionaryFrameErrorCode::TooLong,
                          "message of " + std::to_string(n) + " bytes");
    Data frame;
    frame.reserve(LengthPrefixedReader::kPrefixBytes + n);
    // Most significant byte first: a body of 300 bytes gets the prefix 00 00 01 2C, the cast
    // keeping the low eight bits of each shift.
    for (int shift : {24, 16, 8, 0})
        frame.push_back(uint8_t(n >> shift));
    frame.insert(frame.end(), body->begin(), body->end());
    return frame;
}

Status sendDictionaryFrame(int fd, const DictionaryFrameFormat& format, const Dictionary& message) {
    auto frame = encodeDictionaryFrame(format, message);
    if (!frame.ok())
        return frame.error();
    return UnixSocket::sendAll(fd, *frame);
}

// An empty body is no property list; a longer one than the bound is refused before it is read.
DictionaryFrameReader::DictionaryFrameReader(const DictionaryFrameFormat& format)
    : format_(&format), bytes_({1, format.maxBodyBytes}, [&format](size_t length) {
          return frameError(format, DictionaryFrameErrorCode::TooLong,
                            "frame length " + std::to_string(length));
      }) {}

Result<std::optional<Dictionary>> DictionaryFrameReader::next() {
    auto body = bytes_.next();
    if (!body.ok())
        return body.error();
    // An empty optional inside a successful result asks for more bytes; it is not a failure.
    if (!*body)
        return std::optional<Dictionary>();
    auto value = readBinaryPropertyList(**body, format_->limits);
    if (!value.ok())
        return frameError(*format_, DictionaryFrameErrorCode::NotPropertyList,
                          value.error().localizedDescription());
    if (!value->isDictionary())
        return frameError(*format_, DictionaryFrameErrorCode::NotDictionary,
                          "frame is no dictionary");
    return std::optional<Dictionary>(std::move(value->asDictionary()));
}

} // namespace platform::tube
