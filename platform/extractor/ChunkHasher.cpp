/*
 * Cuts an incoming byte stream into fixed-size chunks, whatever the size of the pieces it arrives
 * in, and compares each chunk's digest with the expected one at the same index. update() hashes
 * the bytes and closes full chunks through closeChunk(); finish() closes a short tail, so it must
 * come after the last update().
 */
#include "platform/extractor/ChunkHasher.h"

#include <algorithm>

#include "platform/extractor/FQExtractorOptions.h"

namespace platform::extractor {

static Error hashError(const std::string& description) {
    return Error::withDescription(kFQExtractorErrorDomain, int64_t(FQExtractorError::HashMismatch),
                                  description);
}

ChunkHasher::ChunkHasher(DigestAlgorithm algorithm, std::vector<Digest::Bytes> digests,
                         uint64_t chunkSize)
    : algorithm_(algorithm), digests_(std::move(digests)), chunkSize_(chunkSize) {}

Status ChunkHasher::update(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        if (chunk_ >= digests_.size())
            return hashError("The stream runs past the " + std::to_string(digests_.size()) +
                             " hashed chunks.");
        if (!digest_) {
            auto made = Digest::create(algorithm_);
            if (!made)
                return made.error();
            digest_.emplace(std::move(made).value());
        }
        // A piece may end inside a chunk or span several: with a chunk size of 4 and 3 bytes
        // already in, a 6-byte piece is split into 1, 4 and 1.
        size_t n = size_t(std::min<uint64_t>(chunkSize_ - inChunk_, bytes.size()));
        PLATFORM_TRY(digest_->update(bytes.first(n)));
        inChunk_ += n;
        bytes = bytes.subspan(n);
        if (inChunk_ == chunkSize_)
            PLATFORM_TRY(closeChunk());
    }
    return {};
}

Status ChunkHasher::closeChunk() {
    auto value = digest_->final();
    // The state is reset and the index advanced before the result is looked at, so the next byte
    // starts a new digest.
    digest_.reset();
    inChunk_ = 0;
    size_t index = chunk_++;
    if (!value)
        return value.error();
    if (*value != digests_[index])
        return hashError("Chunk " + std::to_string(index + 1) + " does not match its hash.");
    return {};
}

Status ChunkHasher::finish() {
    if (inChunk_)
        PLATFORM_TRY(closeChunk());
    if (chunk_ < digests_.size())
        return hashError("The stream ended after " + std::to_string(chunk_) + " of " +
                         std::to_string(digests_.size()) + " hashed chunks.");
    return {};
}

} // namespace platform::extractor
