#pragma once

#include "containers/storage/QRVContainerClass.h"
#include "containers/storage/QRVFileManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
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

// One container. Records are shared by reference between the cache and the operations, which
// serialise their changes to one container through the identifier locks.
class QRVMetadata {
public:
    // initWithUserId:uuid:containerClass:identifier:info:url:userManagedAssetsDirName:
    QRVMetadata(uint32_t uid, platform::Uuid uuid, QRVContainerContentClass containerClass,
                std::string identifier, std::optional<platform::Dictionary> info, FileURL url,
                std::optional<std::string> userManagedAssetsDirName);

    bool transient() const { return transient_; }
    void setTransient(bool transient) { transient_ = transient; }
    bool existed() const { return existed_; }
    void setExisted(bool existed) { existed_ = existed; }
    uint32_t uid() const { return uid_; }
    void setUid(uint32_t uid) { uid_ = uid; }
    void setUserId(uint32_t uid) { uid_ = uid; }
    const std::string& identifier() const { return identifier_; }
    const platform::Uuid& uuid() const { return uuid_; }
    void setUuid(const platform::Uuid& uuid) { uuid_ = uuid; }
    const FileURL& url() const { return url_; }
    void setUrl(FileURL url) { url_ = std::move(url); }
    const std::optional<std::string>& userManagedAssetsDirName() const {
        return userManagedAssetsDirName_;
    }
    void setUserManagedAssetsDirName(std::optional<std::string> name) {
        userManagedAssetsDirName_ = std::move(name);
    }
    const std::optional<platform::Dictionary>& info() const { return info_; }
    void setInfo(std::optional<platform::Dictionary> info) { info_ = std::move(info); }
    QRVContainerContentClass containerClass() const { return containerClass_; }

    // The file's dictionary as this record would write it.
    platform::Dictionary metadataDictionary() const;

    // Writes the file through a staging file in the user's staging directory, so that a reader
    // sees the old file or the new one. Fails with 34.
    bool writeMetadataToDiskWithError(platform::Error* error) const;

    // Reads and checks the file of the container at url for the expected user; 12 when there
    // is nothing to read, 29 when it is invalid. With checkClassPath the stored class must be
    // the one of the class root the container lies in.
    static std::shared_ptr<QRVMetadata> readAndValidateMetadataAtUrl(const FileURL& url,
                                                                     uint32_t userId,
                                                                     bool checkClassPath,
                                                                     platform::Error* error);

private:
    bool transient_ = false;
    bool existed_ = false;
    uint32_t uid_;
    std::string identifier_;
    platform::Uuid uuid_;
    FileURL url_;
    std::optional<std::string> userManagedAssetsDirName_;
    std::optional<platform::Dictionary> info_;
    QRVContainerContentClass containerClass_;
};

} // namespace crated
