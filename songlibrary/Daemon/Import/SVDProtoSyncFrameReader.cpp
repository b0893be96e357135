#include "songlibrary/Daemon/Import/SVDProtoSyncFrameReader.h"

#include "platform/protobuf/PBDataReader.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace songvaultd {

namespace {

constexpr std::size_t kMaxVarintBytes = 10;
// The most a body read asks for at once, so the buffer tracks what really arrived.
constexpr std::size_t kBodyReadChunk = 1 << 20;
// Read ahead for a length: a read for each varint and body of short frames cost more than
// importing them.
constexpr std::size_t kLengthReadAhead = 64 << 10;

} // namespace

SVDProtoSyncFrameReader::Status SVDProtoSyncFrameReader::fail(const char* text,
                                                              std::string* failure) {
    failed_ = text;
    pending_.clear();
    pending_.shrink_to_fit();
    start_ = 0;
    if (failure)
        *failure = failed_;
    return Status::Failed;
}

SVDProtoSyncFrameReader::Status SVDProtoSyncFrameReader::takeBufferedFrame(platform::Data* body,
                                                                           std::string* failure) {
    if (!haveLength_) {
        uint64_t value = 0;
        std::size_t consumed = 0;
        if (!platform::protobuf::PBReaderReadVarIntBuf(pending_.data() + start_, bufferedBytes(),
                                                       &value, &consumed))
            return bufferedBytes() >= kMaxVarintBytes ? fail(kVarintFailed, failure)
                                                      : Status::WouldBlock;
        // Refused before anything is allocated for it.
        if (value > maxFrameLength_)
            return fail(kObjectReadFailed, failure);
        haveLength_ = true;
        varintBytes_ = consumed;
        length_ = value;
    }
    if (bufferedBytes() - varintBytes_ < length_)
        return Status::WouldBlock;
    const auto first = pending_.begin() + long(start_ + varintBytes_);
    const auto end = first + long(length_);
    body->assign(first, end);
    // Frames are handed out from an offset: erasing each from the front moved the rest.
    start_ += varintBytes_ + std::size_t(length_);
    if (start_ == pending_.size()) {
        pending_.clear();
        start_ = 0;
    }
    haveLength_ = false;
    return Status::Frame;
}

void SVDProtoSyncFrameReader::dropHandedOut() {
    pending_.erase(pending_.begin(), pending_.begin() + long(start_));
    start_ = 0;
}

SVDProtoSyncFrameReader::Status SVDProtoSyncFrameReader::readFrame(int fd, platform::Data* body,
                                                                   std::string* failure) {
    if (!failed_.empty()) {
        if (failure)
            *failure = failed_;
        return Status::Failed;
    }
    for (;;) {
        const Status buffered = takeBufferedFrame(body, failure);
        if (buffered != Status::WouldBlock)
            return buffered;
        dropHandedOut();
        // A bounded read ahead for a length; at most the rest of the body for a body, so a
        // body's buffer holds no more than the frame.
        const std::size_t want =
            haveLength_
                ? std::min<uint64_t>(kBodyReadChunk, length_ - (pending_.size() - varintBytes_))
                : kLengthReadAhead - pending_.size();
        const std::size_t had = pending_.size();
        pending_.resize(had + want);
        const ssize_t n = ::read(fd, pending_.data() + had, want);
        pending_.resize(had + std::size_t(std::max<ssize_t>(n, 0)));
        if (n > 0)
            continue;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Status::WouldBlock;
        // The end of the stream, or a read error, inside a frame or before one.
        if (haveLength_)
            return fail(kObjectReadFailed, failure);
        return fail(n == 0 && !pending_.empty() ? kVarintFailed : kLengthReadFailed, failure);
    }
}

} // namespace songvaultd
