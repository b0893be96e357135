#include "containers/storage/QRVMetadata.h"

#include "containers/front/QRVError.h"
#include "containers/storage/QRVGlobalConfiguration.h"
#include "containers/storage/QRVPerUserConfiguration.h"

namespace crated {

using platform::Dictionary;
using platform::Error;
using platform::Value;

static constexpr const char* kStagingNameFormat = "temp_metadata-%@.plist";

// A path for "%@": "(null)" for a null URL.
static std::optional<std::string> pathOrNull(const FileURL& url) {
    if (url.isNull())
        return std::nullopt;
    return url.path();
}

static QRVMetadata::InfoPtr sharedInfo(std::optional<Dictionary> info) {
    if (!info)
        return nullptr;
    return std::make_shared<const Dictionary>(std::move(*info));
}

QRVMetadata::QRVMetadata(uint32_t uid, platform::Uuid uuid, QRVContainerContentClass containerClass,
                         std::string identifier, std::optional<Dictionary> info, FileURL url,
                         std::optional<std::string> userManagedAssetsDirName)
    : uid_(uid), identifier_(std::move(identifier)), containerClass_(containerClass), uuid_(uuid),
      url_(std::move(url)), userManagedAssetsDirName_(std::move(userManagedAssetsDirName)),
      info_(sharedInfo(std::move(info))) {}

QRVMetadata::QRVMetadata(const QRVMetadata& other)
    : transient_(other.transient()), existed_(other.existed()), uid_(other.uid()),
      identifier_(other.identifier_), containerClass_(other.containerClass_) {
    std::lock_guard guard(other.fieldsLock_);
    uuid_ = other.uuid_;
    url_ = other.url_;
    userManagedAssetsDirName_ = other.userManagedAssetsDirName_;
    info_ = other.info_;
}

platform::Uuid QRVMetadata::uuid() const {
    std::lock_guard guard(fieldsLock_);
    return uuid_;
}

void QRVMetadata::setUuid(const platform::Uuid& uuid) {
    std::lock_guard guard(fieldsLock_);
    uuid_ = uuid;
}

FileURL QRVMetadata::url() const {
    std::lock_guard guard(fieldsLock_);
    return url_;
}

std::string QRVMetadata::path() const {
    std::lock_guard guard(fieldsLock_);
    return url_.path();
}

void QRVMetadata::setUrl(FileURL url) {
    std::lock_guard guard(fieldsLock_);
    url_ = std::move(url);
}

std::optional<std::string> QRVMetadata::userManagedAssetsDirName() const {
    std::lock_guard guard(fieldsLock_);
    return userManagedAssetsDirName_;
}

void QRVMetadata::setUserManagedAssetsDirName(std::optional<std::string> name) {
    std::lock_guard guard(fieldsLock_);
    userManagedAssetsDirName_ = std::move(name);
}

QRVMetadata::InfoPtr QRVMetadata::info() const {
    std::lock_guard guard(fieldsLock_);
    return info_;
}

void QRVMetadata::setInfo(std::optional<Dictionary> info) {
    InfoPtr replacement = sharedInfo(std::move(info));
    std::lock_guard guard(fieldsLock_);
    info_.swap(replacement);
}

Dictionary QRVMetadata::metadataDictionary() const {
    const platform::Uuid uuid = this->uuid();
    const InfoPtr info = this->info();
    const std::optional<std::string> assets = userManagedAssetsDirName();
    Dictionary d{
        {kQRVMetadataIdentifierKey, identifier_},
        {kQRVMetadataUUIDKey, uuid.string()},
        {kQRVMetadataContentClassKey, Value((unsigned long long)containerClass_)},
        {kQRVMetadataPersonaKey, Value(uid())},
    };
    if (info)
        d[kQRVMetadataInfoKey] = *info;
    if (assets)
        d[kQRVMetadataUserManagedAssetsDirNameKey] = *assets;
    return d;
}

// A user without a home has no staging directory; the write fails rather than using a null URL.
static Error missingDirectoryError(const char* function, int line, const char* what,
                                   uint32_t userId) {
    return QRVCreateError(function, line, kQRVErrorDomain, kQRVErrorInvalidPath, nullptr, nullptr,
                          0, "No %s for user %u", what, userId);
}

bool QRVMetadata::writeMetadataToDiskWithError(Error* error) const {
    Dictionary dictionary = metadataDictionary();
    const uint32_t uid = this->uid();
    FileURL stagingDirectory =
        QRVGlobalConfiguration::sharedInstance().stagingDirectoryURLForUser(uid);
    std::string stagingName = platform::log::format(kStagingNameFormat, uuid().string());
    FileURL staging = stagingDirectory.URLByAppendingPathComponent(stagingName);
    FileURL final = url().URLByAppendingPathComponent(kQRVMetadataFileName);
    Error underlying;
    bool written = false;
    if (staging.isNull() || final.isNull())
        underlying = missingDirectoryError(
            QRV_SITE, staging.isNull() ? "staging directory" : "container URL", uid);
    else
        written =
            QRV_writeToURL(dictionary, staging, kQRVDataWritingFileProtectionNone, &underlying);
    if (!written) {
        platform::setError(
            error,
            QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorPlistWriteFailed, &underlying,
                           nullptr, 1, "Failed to write metadata dictionary to URL %@ : %@:%ld",
                           pathOrNull(staging), underlying.domain(), (long)underlying.code()));
        return false;
    }
    if (!QRVFileManager::defaultManager().moveItemAtURL(staging, final, &underlying)) {
        platform::setError(error,
                           QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorPlistWriteFailed,
                                          &underlying, nullptr, 1,
                                          "Failed to move metadata from staging: %@ to final: %@",
                                          staging.path(), final.path()));
        return false;
    }
    return true;
}

bool QRVMetadata::writeMetadataToDiskThroughDirectories(const QRVDirectoryHandle& stagingDirectory,
                                                        const QRVDirectoryHandle& container,
                                                        Error* error) const {
    const std::string stagingName = platform::log::format(kStagingNameFormat, uuid().string());
    const std::string staging = stagingDirectory.path() + "/" + stagingName;
    const FileURL written =
        FileURL::fileURLWithPath(stagingDirectory.pathThroughDescriptor(stagingName));
    Error underlying;
    if (!QRV_writeToURL(metadataDictionary(), written, kQRVDataWritingFileProtectionNone,
                        &underlying)) {
        platform::setError(error,
                           QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorPlistWriteFailed,
                                          &underlying, nullptr, 1,
                                          "Failed to write metadata dictionary to URL %@ : "
                                          "%@:%ld",
                                          staging, underlying.domain(), (long)underlying.code()));
        return false;
    }
    if (stagingDirectory.moveChild(stagingName, container, kQRVMetadataFileName, &underlying))
        return true;
    platform::setError(
        error,
        QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorPlistWriteFailed, &underlying, nullptr,
                       1, "Failed to move metadata from staging: %@ to final: %@", staging,
                       url().URLByAppendingPathComponent(kQRVMetadataFileName).path()));
    return false;
}

namespace {

// The checks of one file, stopping at the first failure with error 29.
class MetadataReader {
public:
    MetadataReader(const Dictionary& d, const FileURL& url, uint32_t userId)
        : d_(d), url_(url), userId_(userId) {}

    std::shared_ptr<QRVMetadata> read(bool checkClassPath, Error* error);

private:
    template <class... Args>
    std::shared_ptr<QRVMetadata> fail(Error* error, int line, const char* format,
                                      const Args&... args) {
        platform::setError(error, QRVCreateError(function_, line, kQRVErrorDomain,
                                                 kQRVErrorInvalidMetadata, nullptr, nullptr, 1,
                                                 format, args...));
        return nullptr;
    }
    const Value* find(const char* key) const {
        auto it = d_.find(key);
        return it == d_.end() ? nullptr : &it->second;
    }
    bool classPathMatches(QRVContainerContentClass containerClass, std::string* expected) const;

    const Dictionary& d_;
    const FileURL& url_;
    uint32_t userId_;
    const char* function_ = "";
};

bool MetadataReader::classPathMatches(QRVContainerContentClass containerClass,
                                      std::string* expected) const {
    FileURL base = url_;
    for (int i = 0; i < 3; ++i)
        base = base.URLByDeletingLastPathComponent();
    FileURL wanted = QRVAppendPath(base, QRVClassPath(containerClass));
    *expected = wanted.path();
    return wanted.path() == url_.URLByDeletingLastPathComponent().path();
}

std::shared_ptr<QRVMetadata> MetadataReader::read(bool checkClassPath, Error* error) {
    function_ = __PRETTY_FUNCTION__;
    const std::string& path = url_.path();
    const Value* identifier = find(kQRVMetadataIdentifierKey);
    if (!identifier || !identifier->isString())
        return fail(error, __LINE__, "Invalid metadata Identifier: %@ at %@", identifier, path);
    const Value* uuidString = find(kQRVMetadataUUIDKey);
    if (!uuidString || !uuidString->isString())
        return fail(error, __LINE__, "Invalid metadata UUID String: %@ at %@", uuidString, path);
    auto uuid = platform::Uuid::parse(uuidString->asString());
    if (!uuid)
        return fail(error, __LINE__, "Invalid metadata UUID: %@ at %@", nullptr, path);
    const Value* storedClass = find(kQRVMetadataContentClassKey);
    if (!storedClass || !storedClass->isNumber())
        return fail(error, __LINE__, "Invalid metadata Class: %@ at %@", storedClass, path);
    uint64_t containerClass = storedClass->asUInt();
    if (!QRVIsValidContainerClass(containerClass))
        return fail(error, __LINE__, "Invalid metadata Content Class: %ld at %@",
                    (long)containerClass, path);
    const Value* persona = find(kQRVMetadataPersonaKey);
    if (persona && (!persona->isNumber() || uint32_t(persona->asUInt()) != userId_))
        return fail(error, __LINE__, "Incorrect UserId: %@, expecting: %u for %@ at %@", persona,
                    userId_, identifier->asString(), path);
    const Value* info = find(kQRVMetadataInfoKey);
    if (info && !info->isDictionary())
        return fail(error, __LINE__, "Invalid metadata Info: %@ at %@", info, path);
    const Value* assets = find(kQRVMetadataUserManagedAssetsDirNameKey);
    if (assets && !assets->isString())
        return fail(error, __LINE__, "Invalid metadata User Managed Dir Name String: %@ at %@",
                    assets, path);
    std::string expected;
    if (checkClassPath && !classPathMatches(containerClass, &expected))
        return fail(error, __LINE__, "Invalid metadata-URLs should match: %@ : %@", path, expected);
    return std::make_shared<QRVMetadata>(
        userId_, *uuid, containerClass, identifier->asString(),
        info ? std::optional<Dictionary>(info->asDictionary()) : std::nullopt, url_,
        assets ? std::optional<std::string>(assets->asString()) : std::nullopt);
}

} // namespace

std::shared_ptr<QRVMetadata> QRVMetadata::readAndValidateMetadataAtUrl(const FileURL& url,
                                                                       uint32_t userId,
                                                                       bool checkClassPath,
                                                                       Error* error) {
    Error underlying;
    std::optional<Dictionary> dictionary;
    if (!url.isNull())
        dictionary = QRV_dictionaryWithContentsOfURL(
            url.URLByAppendingPathComponent(kQRVMetadataFileName), 0, &underlying);
    if (!dictionary) {
        platform::setError(error,
                           QRVCreateError(QRV_SITE, kQRVErrorDomain, kQRVErrorPlistReadFailed,
                                          url.isNull() ? nullptr : &underlying, nullptr, 1,
                                          "Failed to read metadata at URL %@", pathOrNull(url)));
        return nullptr;
    }
    return MetadataReader(*dictionary, url, userId).read(checkClassPath, error);
}

} // namespace crated
