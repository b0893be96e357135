/*
 * Turns received chunks into decoded frames. feed() only queues bytes and descriptors; next()
 * takes one payload, decodes its header, claims as many descriptors as that header names and
 * decodes the body with them. finish() reports bytes left over at the end.
 */
#include "platform/tube/FrameReader.h"

#include "platform/tube/TubeError.h"

namespace platform::tube {

static_assert(wire::kLengthPrefixBytes == LengthPrefixedReader::kPrefixBytes);

static Error malformed(const std::string& what) {
    return tubeError(TubeErrorCode::MalformedFrame, what);
}

// Handed to bytes_ with the two bounds, so a length that is not too short is taken as too long.
static Error badLength(size_t length) {
    if (length < wire::kHeaderBytes)
        return malformed("frame shorter than its header");
    return malformed("frame of " + std::to_string(length) + " bytes exceeds the limit");
}

FrameReader::FrameReader(PartialFrameBudget& budget)
    : bytes_({wire::kHeaderBytes, wire::kMaxPayloadBytes}, badLength, budget) {}

void FrameReader::feed(std::span<const uint8_t> bytes, std::vector<FileDescriptor> fds) {
    bytes_.append(bytes);
    for (auto& fd : fds)
        fds_.push_back(std::move(fd));
}

Result<std::optional<wire::Frame>> FrameReader::next() {
    if (fds_.size() > kMaxPendingFds)
        return malformed("too many file descriptors in flight");
    auto payload = bytes_.next();
    if (!payload.ok())
        return payload.error();
    if (!*payload)
        return std::optional<wire::Frame>();

    auto header = wire::decodeHeader(**payload);
    if (!header.ok())
        return header.error();
    // Keeps the iterator arithmetic below inside the queue.
    if (header->fdCount > fds_.size())
        return malformed("frame names descriptors that did not arrive");
    // With five queued and fdCount 2, this frame gets the first two and three stay for later
    // frames.
    std::vector<FileDescriptor> fds(fds_.begin(), fds_.begin() + header->fdCount);
    fds_.erase(fds_.begin(), fds_.begin() + header->fdCount);
    auto body = wire::decodeBody(**payload, fds);
    if (!body.ok())
        return body.error();
    return std::optional<wire::Frame>(wire::Frame{*header, std::move(*body)});
}

// Descriptors left without bytes are no error here.
Status FrameReader::finish() const {
    if (bufferedBytes() != 0)
        return malformed("connection closed inside a frame");
    return {};
}

} // namespace platform::tube
