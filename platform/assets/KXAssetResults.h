#pragma once

#include <cstdint>

namespace platform::assets {

// Answers of a catalog query.
enum KXQueryResult : int64_t {
    KXQuerySuccess = 0,
    KXQueryBadType = 1,   // the asset type cannot name a catalog
    KXQueryNoCatalog = 2, // the catalog of the type has not been downloaded
};

// Answers of a catalog or asset download. Only 0 and 10 mean anything to the callers; the
// others say why a download did not happen.
enum KXDownloadResult : int64_t {
    KXDownloadSuccessful = 0,
    KXDownloadBadType = 1,          // the asset type cannot name a catalog
    KXDownloadNoCatalog = 2,        // nothing is published for the type
    KXDownloadBadCatalog = 3,       // the published catalog cannot be read
    KXDownloadNoArchive = 4,        // the asset's archive is not where its entry says
    KXDownloadRefusedHashType = 5,  // the entry's chunk hashes are weak or unknown
    KXDownloadNoExtractor = 6,      // the caller's maker gave no extractor
    KXDownloadStreamFailed = 7,     // the extractor refused the stream, or it failed its hashes
    KXDownloadWriteFailed = 8,      // the asset could not be recorded as present
    KXDownloadAlreadyDownloaded = 10,
};

enum KXPurgeResult : int64_t {
    KXPurgeSucceeded = 0,
    KXPurgeNotPresent = 1,
    KXPurgeFailed = 2,
};

// The state a query augmented with state gives its assets.
enum KXAssetState : int64_t {
    KXAssetStateNotPresent = 1,
    KXAssetStateInstalled = 2,
};

// Hash types of an asset's chunk hashes, as the catalog records them.
enum KXHashType : int64_t {
    KXHashTypeMD5 = 1,
    KXHashTypeSHA1 = 2,
    KXHashTypeMD2 = 3,
    KXHashTypeMD4 = 4,
    KXHashTypeSHA224 = 5,
    KXHashTypeSHA256 = 6,
    KXHashTypeSHA384 = 7,
    KXHashTypeSHA512 = 8,
};

} // namespace platform::assets
