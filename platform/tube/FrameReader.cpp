#include "platform/tube/FrameReader.h"

#include "platform/tube/TubeError.h"

namespace platform::tube {

static Error malformed(const std::string& what) {
    return tubeError(TubeErrorCode::MalformedFrame, what);
}

void FrameReader::feed(std::span<const uint8_t> bytes, std::vector<FileDescriptor> fds) {
    compact();
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    for (auto& fd : fds)
        fds_.push_back(std::move(fd));
}

// Consumed bytes go once they are half the buffer, so large frames are not copied often.
void FrameReader::compact() {
    if (start_ == 0 || start_ < buffer_.size() / 2)
        return;
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start_));
    start_ = 0;
}

Result<std::optional<wire::Frame>> FrameReader::next() {
    if (fds_.size() > kMaxPendingFds)
        return malformed("too many file descriptors in flight");
    size_t available = bufferedBytes();
    if (available < wire::kLengthPrefixBytes)
        return std::optional<wire::Frame>();
    const uint8_t* p = buffer_.data() + start_;
    size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
    if (length > wire::kMaxPayloadBytes)
        return malformed("frame of " + std::to_string(length) + " bytes exceeds the limit");
    if (length < wire::kHeaderBytes)
        return malformed("frame shorter than its header");
    if (available < wire::kLengthPrefixBytes + length)
        return std::optional<wire::Frame>();

    std::span<const uint8_t> payload(p + wire::kLengthPrefixBytes, length);
    auto header = wire::decodeHeader(payload);
    if (!header.ok())
        return header.error();
    if (header->fdCount > fds_.size())
        return malformed("frame names descriptors that did not arrive");
    std::vector<FileDescriptor> fds(fds_.begin(), fds_.begin() + header->fdCount);
    fds_.erase(fds_.begin(), fds_.begin() + header->fdCount);
    auto body = wire::decodeBody(payload, fds);
    start_ += wire::kLengthPrefixBytes + length;
    if (!body.ok())
        return body.error();
    return std::optional<wire::Frame>(wire::Frame{*header, std::move(*body)});
}

Status FrameReader::finish() const {
    if (bufferedBytes() != 0)
        return malformed("connection closed inside a frame");
    return {};
}

} // namespace platform::tube
