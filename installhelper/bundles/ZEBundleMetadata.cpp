#include "installhelper/bundles/ZEBundleMetadata.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installhelper/utilities/ZEErrors.h"
#include "platform/archiver/ArchiveFormat.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/TarnelError.h"

namespace installhelper {

namespace pa = platform::archiver;

namespace {

// Records are a few hundred bytes; anything far larger is no record of ours.
constexpr size_t kMaxMetadataBytes = 1u << 20;

bool sameError(const std::shared_ptr<const platform::Error>& a,
               const std::shared_ptr<const platform::Error>& b) {
    if (!a || !b)
        return !a && !b;
    return a->domain() == b->domain() && a->code() == b->code() &&
           platform::Value(a->userInfo()) == platform::Value(b->userInfo()) &&
           sameError(a->underlyingError(), b->underlyingError());
}

// The whole file, or the platform's file-read error.
std::optional<platform::Data> readWholeFile(const std::string& path, platform::Error* readError) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *readError = platform::tarnelFileReadError(errno, path);
        return std::nullopt;
    }
    platform::Data data;
    uint8_t buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || data.size() + size_t(n) > kMaxMetadataBytes) {
            *readError = platform::tarnelFileReadError(n < 0 ? errno : EFBIG, path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        data.insert(data.end(), buffer, buffer + n);
    }
    ::close(fd);
    return data;
}

template <class... Args>
platform::Error metadataError(int line, int64_t code, const platform::Error* cause, const char* format,
                              const Args&... args) {
    return _CreateAndLogError("ZEBundleMetadata", line, ZEInstallerErrorDomain, code, cause, nullptr,
                              format, args...);
}

} // namespace

std::shared_ptr<ZEBundleMetadata> ZEBundleMetadata::initWithCoder(pa::JXKeyedUnarchiver& coder) {
    auto record = std::make_shared<ZEBundleMetadata>();
    auto date = coder.decodeObjectOfClass(pa::kJXDate, "installDate");
    if (!date.isNull())
        record->installDate = date.value().asDate();
    auto build = coder.decodeObjectOfClass(pa::kJXString, "installBuildVersion");
    if (!build.isNull())
        record->installBuildVersion = build.value().asString();
    record->installType = coder.decodeUInt32ForKey("installType");
    record->placeholderFailureReason = coder.decodeUInt32ForKey("placeholderFailureReason");
    record->placeholderFailureUnderlyingError =
        coder.decodeObjectOfClass(pa::kJXError, "placeholderFailureUnderlyingError").error();
    record->placeholderFailureUnderlyingErrorSource =
        coder.decodeUInt32ForKey("placeholderFailureUnderlyingErrorSource");
    return record;
}

void ZEBundleMetadata::encodeWithCoder(pa::JXKeyedArchiver& coder) const {
    coder.encodeObject(installDate ? platform::Value(*installDate) : platform::Value(), "installDate");
    coder.encodeObject(installBuildVersion ? platform::Value(*installBuildVersion) : platform::Value(),
                       "installBuildVersion");
    coder.encodeUInt32(installType, "installType");
    coder.encodeUInt32(placeholderFailureReason, "placeholderFailureReason");
    coder.encodeObject(placeholderFailureUnderlyingError, "placeholderFailureUnderlyingError");
    coder.encodeUInt32(placeholderFailureUnderlyingErrorSource, "placeholderFailureUnderlyingErrorSource");
}

bool ZEBundleMetadata::operator==(const ZEBundleMetadata& o) const {
    return installDate == o.installDate && installBuildVersion == o.installBuildVersion &&
           installType == o.installType && placeholderFailureReason == o.placeholderFailureReason &&
           sameError(placeholderFailureUnderlyingError, o.placeholderFailureUnderlyingError) &&
           placeholderFailureUnderlyingErrorSource == o.placeholderFailureUnderlyingErrorSource;
}

std::shared_ptr<ZEBundleMetadata> ZEBundleMetadata::metadataFromURL(const platform::fs::FileURL& url,
                                                                     platform::Error* error) {
    const std::string& path = url.path();
    platform::Error readError;
    auto data = readWholeFile(path, &readError);
    if (!data) {
        if (readError.domain() == platform::kTarnelErrorDomain &&
            readError.code() == platform::kTarnelFileReadNoSuchFileError) {
            platform::setError(error, std::move(readError));
            return nullptr;
        }
        platform::setError(error, metadataError(__LINE__, kZEErrorBundleMetadataReadFailed, &readError,
                                                "Failed to read bundle metadata from %@", path));
        return nullptr;
    }
    auto record = pa::JXKeyedUnarchiver::unarchivedObjectOfClass<ZEBundleMetadata>(*data);
    if (record)
        return *record;
    const platform::Error& cause = record.error();
    if (cause.code() == int64_t(pa::JXArchiverError::NotAnArchive)) {
        platform::setError(error, metadataError(__LINE__, kZEErrorBundleMetadataReadFailed, &cause,
                                                "Failed to read bundle metadata from %@", path));
        return nullptr;
    }
    platform::setError(error, metadataError(__LINE__, kZEErrorBundleMetadataReadFailed, nullptr,
                                            "Got exception while decoding metadata at %@ : %@", path,
                                            cause.localizedDescription()));
    return nullptr;
}

bool ZEBundleMetadata::serializeToURL(const platform::fs::FileURL& url, platform::Error* error) const {
    const std::string& path = url.path();
    auto self = std::make_shared<ZEBundleMetadata>(*this);
    auto data = pa::JXKeyedArchiver::archivedDataWithRootObject(pa::ArchivedObject(self));
    if (!data) {
        platform::setError(error, metadataError(__LINE__, kZEErrorGeneric, nullptr,
                                                "Got exception while serializing ZEBundleMetadata to %@ : %@",
                                                path, data.error().localizedDescription()));
        return false;
    }
    std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
    platform::Status written = platform::writeFileAtomically(path, bytes);
    if (!written) {
        platform::setError(error, metadataError(__LINE__, kZEErrorGeneric, &written.error(),
                                                "Failed to write serialized ZEBundleMetadata to %@", path));
        return false;
    }
    return true;
}

} // namespace installhelper
