#pragma once

#include "platform/foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace songvaultd {

// Cuts a sync stream into its frames (a varint length, then that many bytes) from a
// non-blocking descriptor. A length is taken as soon as its varint is complete, so a sender
// that keeps its end open after a short last frame is served; bytes read past a frame stay
// for the next one; a body buffer grows only with the bytes that arrived, so a huge declared
// length costs nothing until it is sent.
class SVDProtoSyncFrameReader {
public:
    enum class Status { Frame, WouldBlock, Failed };

    static constexpr uint64_t kDefaultMaxFrameLength = 64ull << 20;
    static constexpr const char* kLengthReadFailed =
        "failed to read object length from import data stream";
    static constexpr const char* kVarintFailed = "failed to read varint length";
    static constexpr const char* kObjectReadFailed =
        "failed to read object from import data stream";

    explicit SVDProtoSyncFrameReader(uint64_t maxFrameLength = kDefaultMaxFrameLength)
        : maxFrameLength_(maxFrameLength) {}

    // Reads until a frame is whole (into `body`), the descriptor would block, or the stream
    // fails (its log text in `failure`). After a failure every call fails the same way.
    Status readFrame(int fd, platform::Data* body, std::string* failure);

    // Bytes read and not yet handed out.
    std::size_t bufferedBytes() const { return pending_.size() - start_; }

private:
    // The frame at the front of the buffer when it is whole; Failed for a bad length.
    Status takeBufferedFrame(platform::Data* body, std::string* failure);
    Status fail(const char* text, std::string* failure);
    // Moves what is not handed out yet to the front of the buffer.
    void dropHandedOut();

    const uint64_t maxFrameLength_;
    platform::Data pending_;
    // Where the bytes not handed out yet begin in pending_.
    std::size_t start_ = 0;
    // Of the frame at the front, once its varint is complete.
    bool haveLength_ = false;
    std::size_t varintBytes_ = 0;
    uint64_t length_ = 0;
    std::string failed_;
};

} // namespace songvaultd
