#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "containers/storage/QRVFileManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace crated {

// The metadata file inside every container directory: the only durable record of whose the
// container is, of which class, under which identifier and UUID.
inline constexpr const char* kQRVMetadataFileName = ".com.velbin.hull_keeper.metadata.plist";
inline constexpr const char* kQRVMetadataIdentifierKey = "QRVMetadataIdentifier";
inline constexpr const char* kQRVMetadataUUIDKey = "QRVMetadataUUID";
inline constexpr const char* kQRVMetadataContentClassKey = "QRVMetadataContentClass";
inline constexpr const char* kQRVMetadataPersonaKey = "QRVMetadataPersona";
inline constexpr const char* kQRVMetadataInfoKey = "QRVMetadataInfo";
inline constexpr const char* kQRVMetadataUserManagedAssetsDirNameKey =
    "QRVMetadataUserManagedAssetsDirName";

// One container. Records are shared by reference between the cache and the operations, and
// read on any thread while an operation holding the container's lock changes them; so every
// field that can change is read as a copy taken under the record's own lock, and the info
// dictionary is an immutable value replaced whole.
class QRVMetadata {
public:
    using InfoPtr = std::shared_ptr<const platform::Dictionary>;

    // initWithUserId:uuid:containerClass:identifier:info:url:userManagedAssetsDirName:
    QRVMetadata(uint32_t uid, platform::Uuid uuid, QRVContainerContentClass containerClass,
                std::string identifier, std::optional<platform::Dictionary> info, FileURL url,
                std::optional<std::string> userManagedAssetsDirName);
    QRVMetadata(const QRVMetadata& other);
    QRVMetadata& operator=(const QRVMetadata&) = delete;

    bool transient() const { return transient_; }
    void setTransient(bool transient) { transient_ = transient; }
    bool existed() const { return existed_; }
    void setExisted(bool existed) { existed_ = existed; }
    uint32_t uid() const { return uid_; }
    void setUid(uint32_t uid) { uid_ = uid; }
    void setUserId(uint32_t uid) { uid_ = uid; }
    const std::string& identifier() const { return identifier_; }
    platform::Uuid uuid() const;
    void setUuid(const platform::Uuid& uuid);
    FileURL url() const;
    // url().path(), copied once.
    std::string path() const;
    void setUrl(FileURL url);
    std::optional<std::string> userManagedAssetsDirName() const;
    void setUserManagedAssetsDirName(std::optional<std::string> name);
    // The info dictionary as it is now, null when there is none; hold it while reading it.
    InfoPtr info() const;
    void setInfo(std::optional<platform::Dictionary> info);
    QRVContainerContentClass containerClass() const { return containerClass_; }

    // The file's dictionary as this record would write it.
    platform::Dictionary metadataDictionary() const;

    // Writes the file through a staging file in the user's staging directory, so that a reader
    // sees the old file or the new one. Fails with 34.
    bool writeMetadataToDiskWithError(platform::Error* error) const;
    // The same, written in a staging directory held open and moved into the container held
    // open: neither is reached by its path again, so nothing swapped in on the way is followed.
    bool writeMetadataToDiskThroughDirectories(const QRVDirectoryHandle& stagingDirectory,
                                               const QRVDirectoryHandle& container,
                                               platform::Error* error) const;

    // Reads and checks the file of the container at url for the expected user; 12 when there
    // is nothing to read, 29 when it is invalid. With checkClassPath the stored class must be
    // the one of the class root the container lies in.
    static std::shared_ptr<QRVMetadata> readAndValidateMetadataAtUrl(const FileURL& url,
                                                                     uint32_t userId,
                                                                     bool checkClassPath,
                                                                     platform::Error* error);

private:
    std::atomic<bool> transient_ = false;
    std::atomic<bool> existed_ = false;
    std::atomic<uint32_t> uid_;
    const std::string identifier_;
    const QRVContainerContentClass containerClass_;
    mutable std::mutex fieldsLock_; // a leaf: held only to copy a field in or out
    platform::Uuid uuid_;
    FileURL url_;
    std::optional<std::string> userManagedAssetsDirName_;
    InfoPtr info_;
};

} // namespace crated
