#include "platform/assets/KXAsset.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>

#include "platform/assets/KXAssetResults.h"
#include "platform/dispatch/Queue.h"
#include "platform/extractor/ChunkHasher.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/PropertyList.h"

namespace platform::assets {

namespace fs = std::filesystem;

namespace {

constexpr size_t kStreamChunkBytes = 64 * 1024;

struct HashTypeRow {
    int64_t type;
    DigestAlgorithm algorithm;
};
// MD2 and MD4 are missing on purpose: chunk hashes that decide whether an app's archive is
// intact must not rest on them.
constexpr HashTypeRow kAcceptedHashTypes[] = {
    {KXHashTypeMD5, DigestAlgorithm::MD5},       {KXHashTypeSHA1, DigestAlgorithm::SHA1},
    {KXHashTypeSHA224, DigestAlgorithm::SHA224}, {KXHashTypeSHA256, DigestAlgorithm::SHA256},
    {KXHashTypeSHA384, DigestAlgorithm::SHA384}, {KXHashTypeSHA512, DigestAlgorithm::SHA512},
};

std::optional<DigestAlgorithm> acceptedAlgorithm(int64_t type) {
    for (const auto& row : kAcceptedHashTypes) {
        if (row.type == type)
            return row.algorithm;
    }
    return std::nullopt;
}

std::optional<extractor::ChunkHasher> hasherFor(const KXAssetEntry& entry) {
    auto algorithm = acceptedAlgorithm(entry.hashType);
    size_t length = algorithm ? Digest::length(*algorithm) : 0;
    if (!length || entry.hashes.empty() || entry.hashes.size() % length || !entry.chunkSize)
        return std::nullopt;
    std::vector<Digest::Bytes> digests;
    for (size_t at = 0; at < entry.hashes.size(); at += length)
        digests.emplace_back(entry.hashes.begin() + long(at), entry.hashes.begin() + long(at + length));
    return extractor::ChunkHasher(*algorithm, std::move(digests), entry.chunkSize);
}

std::shared_ptr<dispatch::Queue> callbackQueue() {
    return dispatch::globalQueue(dispatch::QoS::Utility);
}

// The archive, opened without following a link planted in its place.
FileDescriptor openArchive(const std::string& type, const KXAssetEntry& entry) {
    auto path = KXAssetCatalog::publishedDirectory(type) + "/" + entry.archive;
    return FileDescriptor(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<Error> supply(KXStreamingExtractor& extractor, Data bytes) {
    std::promise<std::optional<Error>> done;
    auto answered = done.get_future();
    extractor.supplyBytes(std::move(bytes), [&done](std::optional<Error> error, bool) {
        done.set_value(std::move(error));
    });
    return answered.get();
}

std::optional<Error> finish(KXStreamingExtractor& extractor) {
    std::promise<std::optional<Error>> done;
    auto answered = done.get_future();
    extractor.finishStreamWithCompletionBlock(
        [&done](std::optional<Error> error) { done.set_value(std::move(error)); });
    return answered.get();
}

// Every byte of the file goes to the extractor (after the archive's end too, so that it sees
// trailing bytes), each piece only once our own check of the hashes has taken it: bytes past
// the hashed ones, or a chunk that does not match, end the stream there, whatever the
// extractor the caller made checks itself.
bool stream(int fd, KXStreamingExtractor& extractor, extractor::ChunkHasher& hasher) {
    for (;;) {
        Data bytes(kStreamChunkBytes);
        ssize_t n = read(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            break;
        bytes.resize(size_t(std::max<ssize_t>(n, 0)));
        if (n < 0 || !hasher.update(bytes) || supply(extractor, std::move(bytes))) {
            finish(extractor);
            return false;
        }
    }
    bool intact = hasher.finish().ok();
    bool finished = !finish(extractor);
    return intact && finished;
}

} // namespace

void KXAsset::startCatalogDownload(const std::string& type, DownloadCompletion then) {
    callbackQueue()->async([type, then = std::move(then)] {
        if (!KXAssetCatalog::isValidName(type))
            return then(KXDownloadBadType);
        auto published = KXAssetCatalog::publishedCatalogPath(type);
        if (!fs::exists(published))
            return then(KXDownloadNoCatalog);
        auto entries = KXAssetCatalog::readCatalog(published);
        if (!entries)
            return then(KXDownloadBadCatalog);
        if (!KXAssetCatalog::writeCatalog(KXAssetCatalog::localCatalogPath(type), *entries))
            return then(KXDownloadWriteFailed);
        then(KXDownloadSuccessful);
    });
}

KXAsset::KXAsset(std::string type, KXAssetEntry entry, std::optional<int64_t> state)
    : type_(std::move(type)), entry_(std::move(entry)), state_(state) {}

std::string KXAsset::getLocalUrl() const {
    return KXAssetCatalog::assetDirectory(type_, entry_.assetId);
}

void KXAsset::startDownloadWithExtractor(KXExtractorMaker maker, DownloadCompletion completion) {
    auto self = shared_from_this();
    callbackQueue()->async([self, maker = std::move(maker), completion = std::move(completion)] {
        completion(self->download(maker));
    });
}

int64_t KXAsset::download(const KXExtractorMaker& maker) const {
    if (fs::exists(KXAssetCatalog::assetRecordPath(type_, entry_.assetId)))
        return KXDownloadAlreadyDownloaded;
    auto hasher = hasherFor(entry_);
    if (!hasher)
        return KXDownloadRefusedHashType;
    auto archive = openArchive(type_, entry_);
    if (!archive.valid())
        return KXDownloadNoArchive;
    auto local = getLocalUrl();
    std::error_code ec;
    fs::create_directories(local, ec);
    if (ec)
        return KXDownloadWriteFailed;
    auto extractor = maker ? maker(local, entry_.hashType, entry_.hashes, entry_.chunkSize,
                                   entry_.diskSpaceNeeded)
                           : nullptr;
    if (!extractor) {
        fs::remove_all(local, ec);
        return KXDownloadNoExtractor;
    }
    if (!stream(archive.get(), *extractor, *hasher)) {
        fs::remove_all(local, ec);
        return KXDownloadStreamFailed;
    }
    auto recorded = writePropertyListFile(KXAssetCatalog::assetRecordPath(type_, entry_.assetId),
                                          Value(entry_.toDictionary()), PropertyListFormat::Binary);
    return recorded ? KXDownloadSuccessful : KXDownloadWriteFailed;
}

void KXAsset::purge(PurgeCompletion completion) {
    auto self = shared_from_this();
    callbackQueue()->async(
        [self, completion = std::move(completion)] { completion(self->removeFromDevice()); });
}

int64_t KXAsset::removeFromDevice() const {
    auto local = getLocalUrl();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(local, ec)))
        return KXPurgeNotPresent;
    fs::remove_all(local, ec);
    return ec ? KXPurgeFailed : KXPurgeSucceeded;
}

} // namespace platform::assets
