#include "platform/svcmgr/MessageReader.h"

#include "platform/foundation/PropertyList.h"

#include <cerrno>
#include <sys/socket.h>

namespace platform::svcmgr {

static Error messageError(const std::string& what) {
    return Error::withDescription(kMessageErrorDomain, 1, what);
}

Result<Data> encodeMessage(const Dictionary& message) {
    auto body = writeBinaryPropertyList(Value(message));
    if (!body)
        return body.error();
    if (body->size() > kMaxMessageBodyBytes)
        return messageError("message too large");
    const auto n = uint32_t(body->size());
    Data frame;
    frame.reserve(kMessageHeaderBytes + body->size());
    for (int shift : {24, 16, 8, 0})
        frame.push_back(uint8_t(n >> shift));
    frame.insert(frame.end(), body->begin(), body->end());
    return frame;
}

Status writeMessage(int fd, const Dictionary& message) {
    auto frame = encodeMessage(message);
    if (!frame)
        return frame.error();
    size_t off = 0;
    while (off < frame->size()) {
        ssize_t n = ::send(fd, frame->data() + off, frame->size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Error::posix(errno, "send");
        off += size_t(n);
    }
    return {};
}

void MessageReader::append(std::span<const uint8_t> bytes) {
    if (offset_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(offset_));
        offset_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

Result<std::optional<Dictionary>> MessageReader::next() {
    const size_t available = buffer_.size() - offset_;
    if (available < kMessageHeaderBytes)
        return std::optional<Dictionary>();
    const uint8_t* p = buffer_.data() + offset_;
    const size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
    if (length == 0 || length > kMaxMessageBodyBytes)
        return messageError("bad message length");
    if (available < kMessageHeaderBytes + length)
        return std::optional<Dictionary>();
    auto value = readBinaryPropertyList({p + kMessageHeaderBytes, length});
    offset_ += kMessageHeaderBytes + length;
    if (!value)
        return value.error();
    if (!value->isDictionary())
        return messageError("message is not a dictionary");
    return std::optional<Dictionary>(std::move(value->asDictionary()));
}

} // namespace platform::svcmgr
