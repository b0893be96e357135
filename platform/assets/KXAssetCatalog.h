#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace platform::assets {

// One asset of a catalog: the attributes a query matches, the archive, and the digests of
// its consecutive chunks of chunkSize bytes.
struct KXAssetEntry {
    std::string assetId;
    Dictionary attributes; // string values
    std::string archive;   // a plain file name in the type's published directory
    int64_t hashType = 0;  // KXHashType
    Data hashes;           // the chunks' digests, one after the other
    uint64_t chunkSize = 0;
    uint64_t archiveSize = 0;
    uint64_t diskSpaceNeeded = 0;

    Dictionary toDictionary() const;
    // None for an entry that is incomplete, mistyped, or names its id or archive with
    // anything but a plain file name.
    static std::optional<KXAssetEntry> fromDictionary(const Dictionary& d);
};

// Where the catalogs live under the device root. For each asset type, the published side
// (what a catalog download fetches: "Catalog.plist" and the archives) and the device's side
// (the downloaded catalog, and a directory for each asset on the device).
class KXAssetCatalog {
public:
    // A type names directories: a plain, non-empty name of at most 255 bytes.
    static bool isValidName(const std::string& name);

    static std::string publishedDirectory(const std::string& type);
    static std::string publishedCatalogPath(const std::string& type);
    static std::string localCatalogPath(const std::string& type);
    static std::string assetDirectory(const std::string& type, const std::string& assetId);
    // The file whose presence says the asset is on the device.
    static std::string assetRecordPath(const std::string& type, const std::string& assetId);

    // A catalog file's entries; an entry that does not read is left out.
    static Result<std::vector<KXAssetEntry>> readCatalog(const std::string& path);
    static Status writeCatalog(const std::string& path, const std::vector<KXAssetEntry>& entries);

    // Adds the archive to the type's published catalog, hashed with SHA-256 as one chunk
    // (callers take the chunk size for the archive's size too); the entry as published.
    static Result<KXAssetEntry> publish(const std::string& type, const Dictionary& attributes,
                                        const std::string& archivePath,
                                        uint64_t diskSpaceNeeded = 0);
};

} // namespace platform::assets
