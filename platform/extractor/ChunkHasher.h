#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/digest/Digest.h"
#include "platform/foundation/Result.h"

namespace platform::extractor {

// Checks a stream against the digests of its consecutive chunks of `chunkSize` bytes: each
// chunk when its last byte arrives, a shorter last one when the stream is finished.
class ChunkHasher {
public:
    ChunkHasher(DigestAlgorithm algorithm, std::vector<Digest::Bytes> digests, uint64_t chunkSize);

    // Fails at the first chunk whose digest differs, and for bytes past the last chunk.
    Status update(std::span<const uint8_t> bytes);
    // The stream has ended: a partial last chunk is checked, and every digest must be used.
    Status finish();

    uint64_t coveredBytes() const { return uint64_t(digests_.size()) * chunkSize_; }

private:
    Status closeChunk();

    DigestAlgorithm algorithm_;
    std::vector<Digest::Bytes> digests_;
    uint64_t chunkSize_;
    size_t chunk_ = 0;         // index of the chunk being hashed
    uint64_t inChunk_ = 0;     // its bytes so far
    std::optional<Digest> digest_;
};

} // namespace platform::extractor
