#pragma once

#include <cstdint>

namespace platform::extractor {

// Keys of the options dictionary given to FQExtractor::initWithPath.
inline constexpr const char* FQExtractorOptionsHashType = "FQExtractorOptionsHashType";
// An array of data objects; read one after the other they are the digests of the stream's
// consecutive chunks of FQExtractorOptionsHashedChunkSize bytes (the last one may be shorter).
inline constexpr const char* FQExtractorOptionsHashesArray = "FQExtractorOptionsHashesArray";
inline constexpr const char* FQExtractorOptionsHashedChunkSize = "FQExtractorOptionsHashedChunkSize";
// Ours: the most bytes the extracted files may hold together.
inline constexpr const char* FQExtractorOptionsMaxExtractedBytes =
    "FQExtractorOptionsMaxExtractedBytes";

inline constexpr uint64_t kFQExtractorDefaultMaxExtractedBytes = uint64_t(4) << 30;

enum FQExtractorHashType : int64_t {
    FQExtractorHashTypeMD5 = 1,
    FQExtractorHashTypeSHA1 = 2,
    FQExtractorHashTypeMD2 = 3,
    FQExtractorHashTypeMD4 = 4,
    FQExtractorHashTypeSHA224 = 5,
    FQExtractorHashTypeSHA256 = 6,
    FQExtractorHashTypeSHA384 = 7,
    FQExtractorHashTypeSHA512 = 8,
};

inline constexpr const char* kFQExtractorErrorDomain = "FQExtractorErrorDomain";

enum class FQExtractorError : int64_t {
    EntryRefused = 1,  // an entry that could land outside the destination or is not a plain file
    OverByteLimit = 2, // the extracted files would hold more than the byte cap
    HashMismatch = 3,  // a chunk's digest differs from the one given, or the hashes do not cover the stream
    Truncated = 4,     // the stream ended before the archive did
    ArchiveError = 5,  // the archive could not be read
    WriteFailed = 6,   // an entry could not be written
    Finished = 7,      // bytes supplied after the stream was finished
    Cancelled = 8,     // the extractor went away while bytes were pending
};

} // namespace platform::extractor
