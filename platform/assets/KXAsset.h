#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/KXAssetCatalog.h"
#include "platform/assets/KXStreamingExtractor.h"

namespace platform::assets {

// Makes the extractor an asset download streams into, from (the asset's local path, its hash
// type, its chunk hashes, the chunk size, the disk space it needs); null refuses the download.
using KXExtractorMaker = std::function<std::shared_ptr<KXStreamingExtractor>(
    const std::string& localPath, int64_t hashType, const Data& hashes, uint64_t chunkSize,
    uint64_t diskSpaceNeeded)>;

// One asset of a downloaded catalog, as a query found it. Completions run on a global queue.
class KXAsset : public std::enable_shared_from_this<KXAsset> {
public:
    using DownloadCompletion = std::function<void(int64_t downloadResult)>;
    using PurgeCompletion = std::function<void(int64_t purgeResult)>;

    // Fetches the type's published catalog onto the device (KXDownloadResult).
    static void startCatalogDownload(const std::string& type, DownloadCompletion then);

    KXAsset(std::string type, KXAssetEntry entry, std::optional<int64_t> state);
    virtual ~KXAsset() = default;

    const std::string& assetType() const { return type_; }
    const std::string& assetId() const { return entry_.assetId; }
    const Dictionary& attributes() const { return entry_.attributes; }
    // KXAssetState, when the query was augmented with state.
    std::optional<int64_t> state() const { return state_; }
    // The asset's directory on the device (a host path).
    virtual std::string getLocalUrl() const;

    // Streams the archive into the maker's extractor in chunks and records the asset as
    // present once the extractor has taken all of it and its hashes held. 10 when the asset
    // is present already; weak hash types (MD2, MD4) and unknown ones are refused before the
    // maker is asked.
    virtual void startDownloadWithExtractor(KXExtractorMaker maker, DownloadCompletion completion);
    // Removes the asset from the device (KXPurgeResult).
    virtual void purge(PurgeCompletion completion);

private:
    int64_t download(const KXExtractorMaker& maker) const;
    int64_t removeFromDevice() const;

    std::string type_;
    KXAssetEntry entry_;
    std::optional<int64_t> state_;
};

} // namespace platform::assets
