#include "platform/assets/KXAssetCatalog.h"

#include <filesystem>

#include "platform/assets/KXAssetResults.h"
#include "platform/digest/Digest.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DevicePath.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"

namespace platform::assets {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoot = "/private/var/Kitshelf";
constexpr const char* kCatalogFile = "Catalog.plist";
constexpr const char* kAssetsKey = "Assets";
constexpr size_t kMaxCatalogBytes = 16u << 20;
constexpr size_t kMaxArchiveBytes = size_t(4) << 30;

Error catalogError(const std::string& description) {
    return Error::withDescription("KXAssetCatalogErrorDomain", 1, description);
}

std::optional<Dictionary> stringAttributes(const Dictionary& d) {
    for (const auto& [key, value] : d) {
        if (!value.isString())
            return std::nullopt;
    }
    return d;
}

} // namespace

Dictionary KXAssetEntry::toDictionary() const {
    return Dictionary{
        {"AssetId", assetId},
        {"Attributes", attributes},
        {"Archive", archive},
        {"HashType", hashType},
        {"Hashes", hashes},
        {"ChunkSize", chunkSize},
        {"ArchiveSize", archiveSize},
        {"DiskSpaceNeeded", diskSpaceNeeded},
    };
}

std::optional<KXAssetEntry> KXAssetEntry::fromDictionary(const Dictionary& d) {
    auto id = get<std::string>(d, "AssetId");
    auto attributes = get<Dictionary>(d, "Attributes");
    auto archive = get<std::string>(d, "Archive");
    auto hashType = get<int64_t>(d, "HashType");
    auto hashes = get<Data>(d, "Hashes");
    auto chunkSize = get<uint64_t>(d, "ChunkSize");
    auto archiveSize = get<uint64_t>(d, "ArchiveSize");
    if (!id || !attributes || !archive || !hashType || !hashes || !chunkSize || !archiveSize)
        return std::nullopt;
    if (!KXAssetCatalog::isValidName(*id) || !KXAssetCatalog::isValidName(*archive))
        return std::nullopt;
    auto strings = stringAttributes(*attributes);
    if (!strings)
        return std::nullopt;
    KXAssetEntry entry;
    entry.assetId = *id;
    entry.attributes = std::move(*strings);
    entry.archive = *archive;
    entry.hashType = *hashType;
    entry.hashes = *hashes;
    entry.chunkSize = *chunkSize;
    entry.archiveSize = *archiveSize;
    entry.diskSpaceNeeded = getOr<uint64_t>(d, "DiskSpaceNeeded", 0);
    return entry;
}

bool KXAssetCatalog::isValidName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name == "." || name == "..")
        return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string KXAssetCatalog::publishedDirectory(const std::string& type) {
    return DevicePath(std::string(kRoot) + "/Published/" + type);
}

std::string KXAssetCatalog::publishedCatalogPath(const std::string& type) {
    return publishedDirectory(type) + "/" + kCatalogFile;
}

std::string KXAssetCatalog::localCatalogPath(const std::string& type) {
    return DevicePath(std::string(kRoot) + "/Catalogs/" + type + ".plist");
}

std::string KXAssetCatalog::assetDirectory(const std::string& type, const std::string& assetId) {
    return DevicePath(std::string(kRoot) + "/Assets/" + type + "/" + assetId);
}

std::string KXAssetCatalog::assetRecordPath(const std::string& type, const std::string& assetId) {
    return assetDirectory(type, assetId) + "/Asset.plist";
}

Result<std::vector<KXAssetEntry>> KXAssetCatalog::readCatalog(const std::string& path) {
    auto contents = readFile(path, kMaxCatalogBytes);
    if (!contents)
        return contents.error();
    auto value = readPropertyList(std::span(reinterpret_cast<const uint8_t*>(contents->data()),
                                            contents->size()));
    if (!value)
        return value.error();
    if (!value->isDictionary())
        return catalogError("The catalog is no dictionary.");
    auto assets = get<Array>(value->asDictionary(), kAssetsKey);
    if (!assets)
        return catalogError("The catalog has no assets.");
    std::vector<KXAssetEntry> entries;
    for (const auto& item : *assets) {
        if (!item.isDictionary())
            continue;
        if (auto entry = KXAssetEntry::fromDictionary(item.asDictionary()))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

Status KXAssetCatalog::writeCatalog(const std::string& path,
                                    const std::vector<KXAssetEntry>& entries) {
    Array assets;
    for (const auto& entry : entries)
        assets.emplace_back(entry.toDictionary());
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec)
        return Error::posix(ec.value(), "Cannot make the catalog's directory.");
    return writePropertyListFile(path, Value(Dictionary{{kAssetsKey, std::move(assets)}}),
                                 PropertyListFormat::Binary);
}

Result<KXAssetEntry> KXAssetCatalog::publish(const std::string& type, const Dictionary& attributes,
                                             const std::string& archivePath,
                                             uint64_t diskSpaceNeeded) {
    if (!isValidName(type))
        return catalogError("The asset type cannot name a catalog.");
    auto bytes = readFile(archivePath, kMaxArchiveBytes);
    if (!bytes)
        return bytes.error();
    if (bytes->empty())
        return catalogError("An empty archive cannot be published.");
    auto digest = Digest::compute(DigestAlgorithm::SHA256, std::string_view(*bytes));
    if (!digest)
        return digest.error();
    KXAssetEntry entry;
    entry.assetId = hexString(*digest);
    entry.attributes = attributes;
    entry.archive = entry.assetId + ".archive";
    entry.hashType = KXHashTypeSHA256;
    entry.hashes = *digest;
    entry.chunkSize = bytes->size();
    entry.archiveSize = bytes->size();
    entry.diskSpaceNeeded = diskSpaceNeeded;

    auto directory = publishedDirectory(type);
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec)
        return Error::posix(ec.value(), "Cannot make the published catalog's directory.");
    PLATFORM_TRY(writeFileAtomically(directory + "/" + entry.archive, *bytes));
    std::vector<KXAssetEntry> entries;
    auto catalog = publishedCatalogPath(type);
    if (fs::exists(catalog)) {
        auto read = readCatalog(catalog);
        if (!read)
            return read.error();
        entries = std::move(*read);
    }
    std::erase_if(entries, [&](const KXAssetEntry& e) { return e.assetId == entry.assetId; });
    entries.push_back(entry);
    PLATFORM_TRY(writeCatalog(catalog, entries));
    return entry;
}

} // namespace platform::assets
