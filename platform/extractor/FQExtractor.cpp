/*
 * Sets up an extraction and feeds it. initWithPath() validates the options, opens the destination
 * folder and starts a thread that runs an ArchiveWorker; supplyBytes() and
 * finishStreamWithCompletionBlock() then check the hashes on the caller's thread and pass the data
 * to the ExtractionStream shared with the worker. A hash mismatch becomes the stream's error, so
 * the ordinary completions carry it. The stream, the progress reporter and the worker are held by
 * shared pointers, because the worker thread can outlive the extractor.
 */
#include "platform/extractor/FQExtractor.h"

#include "platform/extractor/ArchiveWorker.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::extractor {

namespace {

// Maps the public hash type numbers to digest algorithms. MD2 and MD4 are listed, but
// parseHashes() refuses them just as it does a number that is not in the table.
struct HashTypeRow {
    FQExtractorHashType type;
    DigestAlgorithm algorithm;
};
constexpr HashTypeRow kHashTypes[] = {
    {FQExtractorHashTypeMD5, DigestAlgorithm::MD5},
    {FQExtractorHashTypeSHA1, DigestAlgorithm::SHA1},
    {FQExtractorHashTypeMD2, DigestAlgorithm::MD2},
    {FQExtractorHashTypeMD4, DigestAlgorithm::MD4},
    {FQExtractorHashTypeSHA224, DigestAlgorithm::SHA224},
    {FQExtractorHashTypeSHA256, DigestAlgorithm::SHA256},
    {FQExtractorHashTypeSHA384, DigestAlgorithm::SHA384},
    {FQExtractorHashTypeSHA512, DigestAlgorithm::SHA512},
};

std::optional<DigestAlgorithm> algorithmFor(const Value& type) {
    if (!type.isInteger())
        return std::nullopt;
    for (const auto& row : kHashTypes) {
        if (int64_t(row.type) == type.asInt())
            return row.algorithm;
    }
    return std::nullopt;
}

// Accepted values of the options; an option of the wrong kind makes the options unusable.
struct Parsed {
    uint64_t maxBytes = kFQExtractorDefaultMaxExtractedBytes;
    std::optional<ChunkHasher> hasher;
};

std::optional<uint64_t> positive(const Value& v) {
    if (!v.isInteger() || (v.isInt() && v.asInt() <= 0) || v.asUInt() == 0)
        return std::nullopt;
    return v.asUInt();
}

bool parseHashes(const Dictionary& options, Parsed& out) {
    auto typeIt = options.find(FQExtractorOptionsHashType);
    auto hashesIt = options.find(FQExtractorOptionsHashesArray);
    auto sizeIt = options.find(FQExtractorOptionsHashedChunkSize);
    std::optional<DigestAlgorithm> algorithm;
    if (typeIt != options.end()) {
        algorithm = algorithmFor(typeIt->second);
        // MD2 and MD4 would let a forged archive pass as intact.
        if (!algorithm || *algorithm == DigestAlgorithm::MD2 || *algorithm == DigestAlgorithm::MD4)
            return false;
    }
    // A hash type with no hashes array is accepted and nothing is then checked, though the type
    // itself must still be a usable one.
    if (hashesIt == options.end())
        return true;
    if (!algorithm || !hashesIt->second.isArray() || sizeIt == options.end())
        return false;
    auto chunkSize = positive(sizeIt->second);
    if (!chunkSize)
        return false;
    // The items are joined before being cut up, so one item may hold one digest or several: with
    // SHA-256, items of 32 and 64 bytes give three digests.
    Data all;
    for (const auto& item : hashesIt->second.asArray()) {
        if (!item.isData())
            return false;
        all.insert(all.end(), item.asData().begin(), item.asData().end());
    }
    size_t length = Digest::length(*algorithm);
    // An empty array is refused rather than read as a wish for no hashing. With 32-byte digests,
    // 40 bytes leave 8 over and are refused too.
    if (all.empty() || all.size() % length)
        return false;
    std::vector<Digest::Bytes> digests;
    for (size_t at = 0; at < all.size(); at += length)
        digests.emplace_back(all.begin() + long(at), all.begin() + long(at + length));
    out.hasher.emplace(*algorithm, std::move(digests), *chunkSize);
    return true;
}

std::optional<Parsed> parseOptions(const Dictionary* options) {
    Parsed out;
    if (!options)
        return out;
    if (auto it = options->find(FQExtractorOptionsMaxExtractedBytes); it != options->end()) {
        auto cap = positive(it->second);
        if (!cap)
            return std::nullopt;
        out.maxBytes = *cap;
    }
    if (!parseHashes(*options, out))
        return std::nullopt;
    return out;
}

// The resolved path opened without following a link, and only when it still names the folder
// the path does: a link swapped in on the way in between would otherwise choose the root.
// (Given "/proc/self/fd/N", the path is a folder the caller holds open.)
int openResolved(const std::string& path, const char* resolved) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    int fd = int(syscall(SYS_openat2, AT_FDCWD, resolved, &how, sizeof how));
    struct stat opened {};
    struct stat named {};
    // Device and inode together identify a folder. stat() follows the links in path once more, so
    // a match means that both names lead to the folder now open.
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

std::shared_ptr<FQExtractor> FQExtractor::initWithPath(const std::string& path,
                                                       const Dictionary* options,
                                                       uint64_t* resumptionOffset) {
    auto parsed = parseOptions(options);
    if (!parsed)
        return nullptr;
    // Resolved once, so the check for links along each entry's path starts from a real
    // directory (device roots reach theirs through "var" and "tmp" links).
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return nullptr;
    FileDescriptor rootFd(openResolved(path, resolved));
    if (!rootFd.valid())
        return nullptr;
    if (resumptionOffset)
        *resumptionOffset = 0;
    auto stream = std::make_shared<ExtractionStream>();
    // Digests times chunk size is an upper bound, as the last chunk may be short: 3 digests of
    // 1000-byte chunks give 3000 for a 2500-byte stream. Without hashes the total is passed as 0.
    uint64_t expected = parsed->hasher ? parsed->hasher->coveredBytes() : 0;
    auto progress = std::make_shared<ProgressReporter>(expected);
    auto worker = std::make_shared<ArchiveWorker>(stream, progress, resolved, std::move(rootFd),
                                                  parsed->maxBytes);
    std::shared_ptr<FQExtractor> extractor(
        new FQExtractor(stream, progress, std::move(parsed->hasher)));
    try {
        // The lambda holds its own reference to the worker, which so lives until run() returns
        // even if the extractor has gone.
        extractor->worker_ = std::thread([worker] { worker->run(); });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return extractor;
}

FQExtractor::FQExtractor(std::shared_ptr<ExtractionStream> stream,
                         std::shared_ptr<ProgressReporter> progress,
                         std::optional<ChunkHasher> hasher)
    : stream_(std::move(stream)), progress_(std::move(progress)), hasher_(std::move(hasher)) {}

FQExtractor::~FQExtractor() {
    // Whatever is still pending is answered; a finished stream has nothing left to answer.
    stream_->fail(Error::withDescription(kFQExtractorErrorDomain,
                                         int64_t(FQExtractorError::Cancelled),
                                         "The extractor was released."));
    // The stream is failed before this point so that a worker waiting in take() wakes up; joining
    // first could wait for ever.
    if (!worker_.joinable())
        return;
    // A thread cannot join itself, and destroying a std::thread that is still joinable ends the
    // program, so the thread must be either joined or detached here.
    if (worker_.get_id() == std::this_thread::get_id())
        worker_.detach(); // released from one of its own completions
    else
        worker_.join();
}

void FQExtractor::setDelegate(std::weak_ptr<FQExtractorDelegate> delegate) {
    progress_->setDelegate(std::move(delegate));
}

void FQExtractor::supplyBytes(Data bytes, SupplyCompletion completion) {
    {
        std::lock_guard lock(hashMutex_);
        // Hashed before being queued, so the piece that reveals a mismatch does not reach the
        // worker: supply() below finds the error and answers the completion with it. Once the
        // stream has failed, hashing is skipped.
        if (hasher_ && !stream_->failed()) {
            if (auto checked = hasher_->update(bytes); !checked)
                stream_->fail(checked.error());
        }
    }
    stream_->supply(std::make_shared<const Data>(std::move(bytes)), std::move(completion));
}

void FQExtractor::finishStreamWithCompletionBlock(FinishCompletion completion) {
    {
        std::lock_guard lock(hashMutex_);
        if (hasher_ && !stream_->failed()) {
            // Missing chunks are noticed here, before the worker can be told that the input has
            // ended; stream_->finish() then answers the completion with the error.
            if (auto checked = hasher_->finish(); !checked)
                stream_->fail(checked.error());
        }
    }
    stream_->finish(std::move(completion));
}

} // namespace platform::extractor
