#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/extractor/ChunkHasher.h"
#include "platform/extractor/ExtractionStream.h"
#include "platform/extractor/FQExtractorDelegate.h"
#include "platform/extractor/FQExtractorOptions.h"
#include "platform/extractor/ProgressReporter.h"
#include "platform/foundation/Value.h"

namespace platform::extractor {

// A streaming archive extractor: bytes of a tar or zip archive are supplied in chunks as they
// arrive, and a worker thread extracts them into the destination directory as they come, so
// the archive is never held whole. Entries that would land outside the destination, devices,
// FIFOs, sockets, set-id files and the install daemon's reserved attributes are refused, and
// so are bytes past the byte cap; owners, ACLs and extended attributes are never restored.
// Completions and the delegate's progress run on the worker thread, or on the calling thread
// when the stream has already failed. Progress is measured against the bytes the hashes cover;
// without hashes the size is unknown and progress is reported once, at completion.
class FQExtractor {
public:
    // Null when the destination is no directory or the options are unusable (an unknown or
    // refused hash type: MD2 and MD4 are; hashes without a chunk size). Extraction always
    // starts at the stream's first byte: *resumptionOffset, when given, is set to 0.
    static std::shared_ptr<FQExtractor> initWithPath(const std::string& path,
                                                     const Dictionary* options,
                                                     uint64_t* resumptionOffset);
    ~FQExtractor();
    FQExtractor(const FQExtractor&) = delete;
    FQExtractor& operator=(const FQExtractor&) = delete;

    void setDelegate(std::weak_ptr<FQExtractorDelegate> delegate);

    // The completion runs once, when the worker has consumed the bytes or the archive is
    // complete (the flag), or at once with the stream's error after a failure; a chunk whose
    // hash does not match fails before any of its bytes are extracted.
    void supplyBytes(Data bytes, SupplyCompletion completion);
    // No more bytes: the completion runs once the worker has finished, with an error when the
    // archive was not complete or the hashes did not cover the stream.
    void finishStreamWithCompletionBlock(FinishCompletion completion);

private:
    FQExtractor(std::shared_ptr<ExtractionStream> stream,
                std::shared_ptr<ProgressReporter> progress, std::optional<ChunkHasher> hasher);

    std::shared_ptr<ExtractionStream> stream_;
    std::shared_ptr<ProgressReporter> progress_;
    std::mutex hashMutex_;
    std::optional<ChunkHasher> hasher_;
    std::thread worker_;
};

} // namespace platform::extractor
